# What `cmake --install build --prefix P` puts where, and the Debian package
# made of it (`cpack -G DEB` in the build folder):
#   P/bin                      the programs (olaprun runs its siblings from here)
#   P/share/man/man1, man5     the manual pages (man/)
#   P/share/doc/olapkit        README, the output formats, copyright, changelog
#   P/share/olapkit/workflow   Snakefile, config.yaml (bin: P/bin), Slurm profile
include(GNUInstallDirs)

set(OLAPKIT_MAINTAINER "olapkit maintainers <maintainers@users.noreply.c-seed-fd714366.example>"
    CACHE STRING "Maintainer of the Debian package: Name <address>")

set(olapkit_programs)
foreach(dir ${olapkit_tool_dirs})
  get_filename_component(program ${dir} NAME)
  if(TARGET ${program})
    list(APPEND olapkit_programs ${program})
  endif()
endforeach()
install(TARGETS ${olapkit_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The changelog names the version it describes: a release without its entry
# is refused here rather than packaged.
set(changelog ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog)
file(STRINGS ${changelog} changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^olapkit \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: its first entry is \"${changelog_head}\", not version "
                      "${PROJECT_VERSION} of project(): add an entry for ${PROJECT_VERSION}")
endif()
find_program(GZIP gzip)
if(GZIP)
  set(changelog_installed ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz)
  add_custom_command(OUTPUT ${changelog_installed}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/packaging
                     COMMAND sh -c "${GZIP} -9nc \"$1\" > \"$2\"" sh ${changelog} ${changelog_installed}
                     DEPENDS ${changelog} VERBATIM)
  add_custom_target(changelog ALL DEPENDS ${changelog_installed})
else()
  set(changelog_installed ${changelog})
endif()
install(FILES README.md packaging/copyright ${changelog_installed} DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README's links to it stay good beside it.
install(FILES docs/olapdump.md docs/graph.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# The workflow, its config pointing at the installed programs: bin is the one
# key that tells it where they are (empty, in the repository, means build/bin).
set(workflow_dir ${CMAKE_INSTALL_DATADIR}/olapkit/workflow)
install(FILES workflow/Snakefile DESTINATION ${workflow_dir})
install(FILES workflow/profiles/slurm/config.yaml DESTINATION ${workflow_dir}/profiles/slurm)
install(PROGRAMS workflow/profiles/slurm/status.py DESTINATION ${workflow_dir}/profiles/slurm)
set(installed_config ${CMAKE_CURRENT_BINARY_DIR}/packaging/config.yaml)
install(CODE "
  file(READ \"${CMAKE_CURRENT_SOURCE_DIR}/workflow/config.yaml\" config)
  string(REPLACE \"\\nbin: \\\"\\\"\\n\" \"\\nbin: \\\"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\\\"\\n\" set \"\${config}\")
  if(set STREQUAL config)
    message(FATAL_ERROR \"workflow/config.yaml: no line bin: \\\"\\\" to point at the installed programs\")
  endif()
  file(WRITE \"${installed_config}\" \"\${set}\")
")
install(FILES ${installed_config} DESTINATION ${workflow_dir})

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME olapkit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${OLAPKIT_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debian wants no debugging symbols in a package's programs.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # olapkit_X.Y.Z_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link (zlib, the C++ runtime), as dpkg-shlibdeps
# finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The workflow and its Slurm profile (a Python script) are optional.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "snakemake, python3")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find the overlapping reads of short-read sequencing data")
set(CPACK_PACKAGE_DESCRIPTION
    "olapkit finds, for every read of a short-read sequencing data set, the other
reads that overlap it: reads that share a k-mer and, aligned without gaps at
the offset that k-mer implies, overlap by at least a given number of bases
with at most a given fraction of mismatches. The result, with each overlap's
offset and mismatch count, feeds error correction and assembly.

The suite is a set of single-threaded programs that meet only through files:
readpack, kmerbuild, kmerfuse, olapplan, olapscan, olaptune, olapfuse and
olapdump (PAF, TSV or a summary). olaprun runs them all in one command, many
side by side; a Snakemake workflow in /usr/share/olapkit/workflow runs the
same steps as jobs of a cluster.")
include(CPack)
