include(${CMAKE_CURRENT_LIST_DIR}/StandIn.cmake)
vantrel_standin(ZXing::ZXing HEADERS /usr/include/ZXing)
