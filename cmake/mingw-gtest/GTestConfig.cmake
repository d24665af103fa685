# GoogleTest for the mingw-w64 build: Debian ships its sources (/usr/src/googletest) but no
# Windows libraries, so the Windows build compiles them with the cross compiler. Provides the
# same GTest::gtest and GTest::gtest_main targets as GoogleTest's installed package.
set(QUERNEL_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest sources for the Windows build")
if(NOT EXISTS ${QUERNEL_GOOGLETEST_SOURCE}/CMakeLists.txt)
  set(GTest_FOUND FALSE)
  set(GTest_NOT_FOUND_MESSAGE
      "no GoogleTest sources in ${QUERNEL_GOOGLETEST_SOURCE} (Debian package googletest)")
  return()
endif()
if(NOT TARGET gtest)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${QUERNEL_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
set(GTest_FOUND TRUE)
