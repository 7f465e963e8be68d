# cmake -DOUTPUT=<header> (-DCORE_FILE=<file> | -DDIGEST=<hex>) -P WriteCoreDigest.cmake
# Writes the header that carries the one core digest the helper accepts. The header is
# rewritten only when the digest changes, so an unchanged core rebuilds nothing.
if(DEFINED CORE_FILE)
  file(SHA256 "${CORE_FILE}" DIGEST)
endif()
if(NOT DIGEST MATCHES "^[0-9a-f]+$")
  message(FATAL_ERROR "no core digest to embed")
endif()
set(content "#pragma once\n\n#include <string_view>\n\nnamespace vantrel::helper {\n\n// Set by the build (CORE_SHA256): the digest of the only core the helper starts.\ninline constexpr std::string_view CORE_SHA256 = \"${DIGEST}\";\n\n} // namespace vantrel::helper\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
