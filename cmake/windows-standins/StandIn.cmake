# Imported targets for configuring the client for a Windows target on a machine that has no
# Windows build of its libraries: each carries this machine's headers and the definitions a
# Windows build of the library gives its users, and nothing to link. Enough to configure the
# project and to compile its sources syntax only; nothing made with them can be linked.
#
# Headers that sit directly in a system folder (/usr/include) are exposed through a folder of
# links to them alone: the whole system folder would put this machine's C library before the
# target's.
include_guard(GLOBAL)

set(VANTREL_STANDIN_MULTIARCH /usr/include/x86_64-linux-gnu)

# vantrel_standin(target [HEADERS paths...] [DIRS folders...] [DEFINITIONS defs...] [LINK targets...])
# HEADERS: files or folders of a system folder, linked one by one; DIRS: folders given whole.
function(vantrel_standin target)
  cmake_parse_arguments(ARG "" "" "HEADERS;DIRS;DEFINITIONS;LINK" ${ARGN})
  if(TARGET ${target})
    return()
  endif()
  set(includes ${ARG_DIRS})
  if(ARG_HEADERS)
    string(MAKE_C_IDENTIFIER ${target} name)
    set(links ${CMAKE_BINARY_DIR}/standin-headers/${name})
    file(MAKE_DIRECTORY ${links})
    foreach(path IN LISTS ARG_HEADERS)
      if(NOT EXISTS ${path})
        message(FATAL_ERROR "${target}: ${path} is not on this machine (scripts/setup installs it)")
      endif()
      get_filename_component(leaf ${path} NAME)
      if(NOT EXISTS ${links}/${leaf})
        file(CREATE_LINK ${path} ${links}/${leaf} SYMBOLIC)
      endif()
    endforeach()
    list(APPEND includes ${links})
  endif()
  foreach(dir IN LISTS ARG_DIRS)
    if(NOT IS_DIRECTORY ${dir})
      message(FATAL_ERROR "${target}: ${dir} is not on this machine (scripts/setup installs it)")
    endif()
  endforeach()
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${includes}"
    INTERFACE_COMPILE_DEFINITIONS "${ARG_DEFINITIONS}"
    INTERFACE_LINK_LIBRARIES "${ARG_LINK}")
endfunction()
