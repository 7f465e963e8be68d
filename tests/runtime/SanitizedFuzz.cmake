# vantrel_add_fuzz_test(name SOURCES ... PARSER_SOURCES ... PARSER_LIBS ... LINK ... [INCLUDE dirs])
# A seeded random-input run that CTest starts for a few seconds. The parsers under test are
# compiled into it with the address and undefined-behaviour sanitizers (PARSER_SOURCES), so every
# build, CI's included, runs them sanitized; a build that is sanitized as a whole (the asan
# preset) links their libraries (PARSER_LIBS) instead.
function(vantrel_add_fuzz_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PARSER_SOURCES;PARSER_LIBS;LINK;INCLUDE" ${ARGN})
  set(sources ${ARG_SOURCES})
  set(links ${ARG_LINK})
  if(VANTREL_SANITIZE)
    list(APPEND links ${ARG_PARSER_LIBS})
  else()
    foreach(src IN LISTS ARG_PARSER_SOURCES)
      list(APPEND sources ${PROJECT_SOURCE_DIR}/src/${src})
    endforeach()
  endif()
  vantrel_add_executable(${name} SOURCES ${sources} LINK ${links}
    INCLUDE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests ${ARG_INCLUDE})
  target_compile_definitions(${name} PRIVATE VANTREL_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  if(NOT VANTREL_SANITIZE)
    target_compile_options(${name} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all
      -fno-omit-frame-pointer)
    target_link_options(${name} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()
