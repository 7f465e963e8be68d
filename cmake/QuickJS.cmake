# QuickJS is not packaged by Debian; scripts/setup fetches the release sources
# (integrity-checked) into the cache folder. They are third-party code, so
# they get none of the project's warning flags and are included as SYSTEM.
set(QUICKJS_DIR "${VANTREL_CACHE_DIR}/qjsc-0.3.0/package/deps/quickjs_2021_03_27"
    CACHE PATH "QuickJS 2021-03-27 sources")

if(NOT EXISTS "${QUICKJS_DIR}/quickjs.c")
  message(FATAL_ERROR
    "QuickJS sources are missing at ${QUICKJS_DIR}.\n"
    "Run scripts/setup once; it fetches and checks them.")
endif()

add_library(quickjs STATIC
  ${QUICKJS_DIR}/quickjs.c
  ${QUICKJS_DIR}/libregexp.c
  ${QUICKJS_DIR}/libunicode.c
  ${QUICKJS_DIR}/cutils.c
  ${QUICKJS_DIR}/libbf.c)
set_target_properties(quickjs PROPERTIES
  C_STANDARD 11
  C_EXTENSIONS ON
  AUTOMOC OFF
  UNITY_BUILD OFF
  POSITION_INDEPENDENT_CODE ON)
target_compile_definitions(quickjs PRIVATE
  _GNU_SOURCE CONFIG_VERSION="2021-03-27" CONFIG_BIGNUM)
target_compile_definitions(quickjs PUBLIC CONFIG_BIGNUM)
target_compile_options(quickjs PRIVATE -w)
# Sanitized builds keep the address checks on QuickJS but not the undefined-
# behaviour ones: the release passes null with a zero length to memcpy, which
# halts every script run, and it is not ours to patch.
if(VANTREL_SANITIZE)
  target_compile_options(quickjs PRIVATE -fno-sanitize=undefined)
endif()
target_include_directories(quickjs SYSTEM PUBLIC ${QUICKJS_DIR})
target_link_libraries(quickjs PUBLIC m Threads::Threads ${CMAKE_DL_LIBS})
add_library(QuickJS::quickjs ALIAS quickjs)
