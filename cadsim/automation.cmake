# The simulated CAD's automation objects, desktop, picking and filter, and what it tells of a
# drawing file it could not open, in the cadsim library.
target_sources(quernel_cadsim PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/drawing_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sim_cad.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sim_desktop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sim_filter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sim_picker.cpp)
target_link_libraries(quernel_cadsim PUBLIC quernel_common)
