# Read by cpack before it packs: the libraries the program, the engine and
# its modules link, computed by dpkg-shlibdeps from the built files and added
# to the package's dependencies. CPack's own computation would also add
# ldconfig calls to the maintainer scripts, for libraries that sit in a
# private folder the loader's cache never sees.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
file(GLOB linked_files ${CPACK_VQ_LIBRARY_FOLDER}/*.so)
list(PREPEND linked_files ${CPACK_VQ_PROGRAM})
# dpkg-shlibdeps runs in a source folder of its own, which needs a control file.
set(work_folder ${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/shlibdeps)
file(MAKE_DIRECTORY ${work_folder}/debian)
file(WRITE ${work_folder}/debian/control "")
# The engine's own libraries belong to no package: they are found in their
# folder and left out of the dependencies.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C dpkg-shlibdeps -l${CPACK_VQ_LIBRARY_FOLDER}
                        --ignore-missing-info -O ${linked_files}
                WORKING_DIRECTORY ${work_folder}
                RESULT_VARIABLE status OUTPUT_VARIABLE found ERROR_VARIABLE complaint)
if(NOT status EQUAL 0 OR NOT found MATCHES "shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "dpkg-shlibdeps failed on ${linked_files}: ${complaint}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, ${CMAKE_MATCH_1}")
