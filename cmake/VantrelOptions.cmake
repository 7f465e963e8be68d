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
  # Asio looks for clang's coroutines only in libc++; they are as real with libstdc++.
  $<$<CXX_COMPILER_ID:Clang>:BOOST_ASIO_HAS_CO_AWAIT=1>
  $<$<CXX_COMPILER_ID:Clang>:BOOST_ASIO_HAS_STD_COROUTINE=1>
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_USE_QSTRINGBUILDER
  QT_DISABLE_DEPRECATED_BEFORE=0x060400
  VANTREL_VERSION="${PROJECT_VERSION}")

# Sanitizer builds (the asan and ci presets) pass -DVANTREL_SANITIZE=address,undefined.
# A finding stops the program, so a test cannot pass over one. Tests run with
# leak checks off: Qt keeps process-lifetime allocations on purpose. Programs
# a test starts (the stand-ins) inherit the test's settings.
set(VANTREL_SANITIZE "" CACHE STRING "Comma-separated sanitizers, empty for none")
set(VANTREL_SANITIZER_ENV "")
if(VANTREL_SANITIZE)
  add_compile_options(-fsanitize=${VANTREL_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  # clang 14 cannot assemble its function-type check in coroutines ("Cannot represent a
  # difference across sections"); gcc has no such check to begin with.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND VANTREL_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize=function)
  endif()
  add_link_options(-fsanitize=${VANTREL_SANITIZE})
  set(VANTREL_SANITIZER_ENV
    "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1" "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endif()

# A sanitized tree links about a hundred large programs (every test and benchmark); mold does
# each in a fraction of the time the default linker takes.
option(VANTREL_MOLD "Link with mold" OFF)
if(VANTREL_MOLD)
  find_program(VANTREL_MOLD_PROGRAM mold REQUIRED)
  add_link_options(-fuse-ld=mold)
endif()

# A sanitized program carries ten times its plain size, most of it the sanitizers' data; linked
# statically, every test program held its own copy of the libraries it uses, 25 GB for the tree,
# more than a CI machine's disk may have free, and most of its link time. Shared, each library is
# written and linked once. The product itself stays linked statically.
option(VANTREL_SHARED_LIBS "Build the project's libraries as shared objects" OFF)

# A clean build spends most of its time instantiating the same templates and
# emitting the same inline code once per source file; compiling a target's
# sources in batches does that once per batch. Incremental builds (the dev
# preset) keep one unit per file, so a name clash between two files' local
# helpers shows up in CI first. gcc's subobject-linkage warning assumes every
# included file is a header, which is never true of a batch.
if(VANTREL_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
  target_compile_options(vantrel_options INTERFACE $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:GNU>>:-Wno-subobject-linkage>)
endif()
