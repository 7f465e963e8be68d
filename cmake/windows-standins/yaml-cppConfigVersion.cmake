include(${CMAKE_CURRENT_LIST_DIR}/AnyVersion.cmake)
