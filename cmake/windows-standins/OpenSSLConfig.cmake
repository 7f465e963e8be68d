include(${CMAKE_CURRENT_LIST_DIR}/StandIn.cmake)
# The configuration headers sit in the multiarch folder, under the same folder name.
vantrel_standin(vantrel_standin_openssl_configuration HEADERS ${VANTREL_STANDIN_MULTIARCH}/openssl)
vantrel_standin(OpenSSL::Crypto HEADERS /usr/include/openssl LINK vantrel_standin_openssl_configuration)
vantrel_standin(OpenSSL::SSL LINK OpenSSL::Crypto)
