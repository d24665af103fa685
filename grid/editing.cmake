# The toolkit-free editing operations of the main grid, part of quernel_grid.
target_sources(quernel_grid PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/candidates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/convert_cells.cpp
  ${CMAKE_CURRENT_LIST_DIR}/grid_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/navigation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/replace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/undo_cells.cpp
)
