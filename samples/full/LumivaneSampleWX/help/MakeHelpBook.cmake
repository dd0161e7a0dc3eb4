# Packs the help book: run with -P in this directory, BOOK = the zip to write.
file(GLOB pages RELATIVE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/*.hh? ${CMAKE_CURRENT_LIST_DIR}/*.html)
file(ARCHIVE_CREATE OUTPUT ${BOOK} PATHS ${pages} FORMAT zip)
