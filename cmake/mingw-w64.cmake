# Cross build for 64-bit Windows with Debian's mingw-w64 (POSIX threads variant, which C++'s
# std::thread and std::mutex need):
#
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#         -DQUERNEL_GUI=OFF -DQUERNEL_BENCH=OFF
#
# Programs carry the compiler's runtime inside them (see the top CMakeLists.txt), so they run
# under Wine (and on a Windows machine) without DLLs beside them. Tests run through Wine as the
# emulator; GoogleTest is built from Debian's sources (package googletest) because Debian has no
# mingw build of it.
#
# With -DQUERNEL_WINDOWS_QT=PREFIX, Qt for Windows as tools/setup-windows-qt installs it is found
# there, with the host's moc, rcc and uic of the same version:
#
#   cmake ... -DQUERNEL_GUI=ON -DQUERNEL_WINDOWS_QT=~/.cache/quernel/qt6-windows/prefix
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUERNEL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUERNEL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUERNEL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUERNEL_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUERNEL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(QUERNEL_WINDOWS_QT)
  list(APPEND CMAKE_FIND_ROOT_PATH ${QUERNEL_WINDOWS_QT})
  set(QT_HOST_PATH /usr CACHE PATH "The host's Qt, whose tools serve the Windows build")
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH
      "CMake packages of the host's Qt")
endif()

# ctest and GoogleTest's test discovery run the programs through Wine.
find_program(QUERNEL_WINE NAMES wine wine64)
if(QUERNEL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUERNEL_WINE})
endif()

# find_package(GTest) tries the config package first; ours builds GoogleTest from source.
set(GTest_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw-gtest CACHE PATH
    "GoogleTest for the Windows build, compiled from /usr/src/googletest")
