# Dependencies of the stand-alone build (the Windows cross build, or a quick native one). Boost's Asio and Beast and nlohmann's
# JSON are header-only, so the host's copies serve any target; only those two folders
# are exposed, never the host's whole include directory, whose C library headers would
# shadow the target's.
set(_stage ${PROJECT_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${_stage})
foreach(_dir boost nlohmann)
  if(NOT EXISTS ${_stage}/${_dir})
    file(CREATE_LINK /usr/include/${_dir} ${_stage}/${_dir} SYMBOLIC)
  endif()
endforeach()

add_library(helper_host_headers INTERFACE)
target_include_directories(helper_host_headers SYSTEM INTERFACE ${_stage})
add_library(Boost::headers ALIAS helper_host_headers)
add_library(nlohmann_json::nlohmann_json ALIAS helper_host_headers)

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

if(NOT WIN32)
  find_package(OpenSSL 3 REQUIRED)
endif()
