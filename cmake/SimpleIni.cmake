# SIMPLEINI_INCLUDE_DIR: the folder of SimpleIni.h (Debian's libsimpleini-dev, header only).
# A cross build for Windows takes the host's header, copied into a folder of its own: the host's
# include folder itself would put the host C library's headers before the cross compiler's.
if(SIMPLEINI_INCLUDE_DIR)
  return()
endif()
find_path(SIMPLEINI_INCLUDE_DIR SimpleIni.h)
if(NOT SIMPLEINI_INCLUDE_DIR AND CMAKE_CROSSCOMPILING)
  find_file(SIMPLEINI_HOST_HEADER SimpleIni.h PATHS /usr/include /usr/local/include
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(SIMPLEINI_HOST_HEADER)
    configure_file(${SIMPLEINI_HOST_HEADER} ${CMAKE_BINARY_DIR}/simpleini/SimpleIni.h COPYONLY)
    set(SIMPLEINI_INCLUDE_DIR ${CMAKE_BINARY_DIR}/simpleini CACHE PATH
        "Folder of SimpleIni.h" FORCE)
  endif()
endif()
if(NOT SIMPLEINI_INCLUDE_DIR)
  message(FATAL_ERROR "SimpleIni.h not found (Debian package libsimpleini-dev)")
endif()
