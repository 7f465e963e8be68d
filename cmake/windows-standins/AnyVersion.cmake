# The version file of every stand-in: the headers are this machine's, whose versions the
# native build has already checked, so any version asked for is the one found.
set(PACKAGE_VERSION "${PACKAGE_FIND_VERSION}")
set(PACKAGE_VERSION_COMPATIBLE TRUE)
set(PACKAGE_VERSION_EXACT TRUE)
