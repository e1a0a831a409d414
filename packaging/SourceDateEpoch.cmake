# Read by cpack before it packs: the time every file in the .deb carries is the time of the
# commit the sources are (SOURCE_DATE_EPOCH, unless the caller sets one), not when they were
# built, so that two builds of one commit give the same package.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  include(${CPACK_VEILSCRIPT_SOURCE_DIR}/cmake/SourceCommit.cmake)
  veilscript_source_commit(SOURCE_DIR ${CPACK_VEILSCRIPT_SOURCE_DIR} TIME epoch)
  if(epoch STREQUAL "")
    message(WARNING "No commit time for the package's files: they carry the time of the build")
  else()
    set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  endif()
endif()
