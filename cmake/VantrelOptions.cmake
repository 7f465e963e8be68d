# Every compile option of the project lives on this one INTERFACE target.
add_library(vantrel_options INTERFACE)
add_library(Vantrel::options ALIAS vantrel_options)

target_compile_features(vantrel_options INTERFACE cxx_std_20)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

# -fPIC everywhere: Qt asks it of its users anyway, and one setting for every
# target is what lets all of them reuse the shared precompiled headers.
target_compile_options(vantrel_options INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-fPIC>
  $<$<COMPILE_LANGUAGE:CXX>:
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Woverloaded-virtual -Wcast-qual -Wformat=2
    $<$<BOOL:${VANTREL_WERROR}>:-Werror>>)

target_compile_definitions(vantrel_options INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_USE_QSTRINGBUILDER
  QT_DISABLE_DEPRECATED_BEFORE=0x060400
  VANTREL_VERSION="${PROJECT_VERSION}")

# Sanitizer builds (asan preset) pass -DVANTREL_SANITIZE=address,undefined.
set(VANTREL_SANITIZE "" CACHE STRING "Comma-separated sanitizers, empty for none")
if(VANTREL_SANITIZE)
  add_compile_options(-fsanitize=${VANTREL_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${VANTREL_SANITIZE})
endif()
