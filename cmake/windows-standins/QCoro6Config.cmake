include(${CMAKE_CURRENT_LIST_DIR}/StandIn.cmake)
set(_qcoro /usr/include/qcoro6)
vantrel_standin(QCoro6::Core DIRS ${_qcoro} ${_qcoro}/qcoro ${_qcoro}/QCoro LINK Qt6::Core)
vantrel_standin(QCoro6::Network DIRS ${_qcoro} ${_qcoro}/qcoro ${_qcoro}/QCoro LINK QCoro6::Core Qt6::Network)
