# The initial cache of a configure for a Windows target with the stand-ins of this folder
# (cmake -C <this file> -DCMAKE_TOOLCHAIN_FILE=helper/cmake/MingwToolchain.cmake ...): the
# client's libraries and programs, with the project's own warnings as errors, one unit per
# source and no precompiled headers, so that the compile commands stand alone.
set(CMAKE_FIND_PACKAGE_PREFER_CONFIG ON CACHE BOOL "")
foreach(_package Qt6 QCoro6 nlohmann_json yaml-cpp OpenSSL Boost libzip md4c ZXing SQLite3)
  set(${_package}_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE PATH "")
endforeach()
set(VANTREL_BUILD_TESTS OFF CACHE BOOL "")
set(VANTREL_BUILD_BENCH OFF CACHE BOOL "")
set(VANTREL_PCH OFF CACHE BOOL "")
set(VANTREL_UNITY OFF CACHE BOOL "")
set(VANTREL_WERROR ON CACHE BOOL "")
# The digest of the core the helper starts is a build setting of a release; given here, the
# configure writes its header, where a native build takes it from the stand-in core it builds.
set(CORE_SHA256 0000000000000000000000000000000000000000000000000000000000000000 CACHE STRING "")
# QScintilla has no package file: its header lies among Qt's, and its library is never linked.
set(QSCINTILLA_INCLUDE_DIR /usr/include/x86_64-linux-gnu/qt6 CACHE PATH "")
set(QSCINTILLA_LIBRARY qscintilla2_qt6 CACHE FILEPATH "")
# libqrencode is found through pkg-config, which reads only the stand-in's file here: its header
# alone, through a folder of one link (see StandIn.cmake).
set(_links ${CMAKE_BINARY_DIR}/standin-headers/qrencode)
file(MAKE_DIRECTORY ${_links})
if(NOT EXISTS ${_links}/qrencode.h)
  file(CREATE_LINK /usr/include/qrencode.h ${_links}/qrencode.h SYMBOLIC)
endif()
file(WRITE ${CMAKE_BINARY_DIR}/standin-pkgconfig/libqrencode.pc
  "Name: libqrencode\nDescription: this machine's header, nothing to link\nVersion: 4.1.1\nCflags: -I${_links}\n")
set(ENV{PKG_CONFIG_LIBDIR} ${CMAKE_BINARY_DIR}/standin-pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
