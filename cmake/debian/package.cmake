# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the staged files of the Debian
# package, before they are packed: what Debian's policy asks of a package
# beyond what cmake --install puts under the prefix. The manual pages are
# compressed; the package's doc folder gets the copyright file, the changelog
# and the systemd and cron examples; /etc gets the control file and templates
# (conffiles) and the logrotate entry; the folders torv.ctl names are made.
#
# CPACK_TORV_DEBIAN_DIR is this folder; CPACK_TEMPORARY_DIRECTORY the staged
# root; CPACK_PACKAGING_INSTALL_PREFIX the prefix under it (/usr).
set(root "${CPACK_TEMPORARY_DIRECTORY}")
set(usr "${root}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(src "${CPACK_TORV_DEBIAN_DIR}")
set(doc "${usr}/share/doc/${CPACK_PACKAGE_NAME}")
set(examples "${CPACK_TORV_SOURCE_DIR}/examples")
set(plain OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

if(NOT IS_DIRECTORY "${doc}")
  message(FATAL_ERROR "the staged package has no doc folder ${doc}")
endif()

# The changelog's first entry is this version.
file(STRINGS "${src}/changelog" first LIMIT_COUNT 1)
if(NOT first MATCHES "^${CPACK_PACKAGE_NAME} \\(${CPACK_PACKAGE_VERSION}\\) ")
  message(FATAL_ERROR "${src}/changelog starts with \"${first}\", not version ${CPACK_PACKAGE_VERSION}")
endif()

# (file(COPY), not file(INSTALL), which would put the files under DESTDIR.)

# gzip -9n: the best compression, and neither name nor time stamp in the file,
# so that the package is the same whenever it is built.
function(torv_gzip from to)
  execute_process(COMMAND gzip -9nc "${from}" OUTPUT_FILE "${to}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${from}: ${failed}")
  endif()
  file(CHMOD "${to}" PERMISSIONS ${plain})
endfunction()

file(GLOB pages "${usr}/share/man/man*/*")
foreach(page ${pages})
  if(NOT page MATCHES "\\.gz$")
    torv_gzip("${page}" "${page}.gz")
    file(REMOVE "${page}")
  endif()
endforeach()

torv_gzip("${src}/changelog" "${doc}/changelog.gz")
file(COPY "${src}/copyright" DESTINATION "${doc}" FILE_PERMISSIONS ${plain})
file(COPY "${src}/torv.service" "${src}/torv.timer" "${src}/torv.cron" DESTINATION "${doc}/examples"
     FILE_PERMISSIONS ${plain})

file(COPY "${src}/torv.ctl" "${examples}/templates/notify.tpl" "${examples}/templates/notifyarea.tpl"
     "${examples}/templates/rules.txt" DESTINATION "${root}/etc/torv" FILE_PERMISSIONS ${plain})
file(MAKE_DIRECTORY "${root}/etc/logrotate.d")
file(COPY_FILE "${src}/logrotate" "${root}/etc/logrotate.d/${CPACK_PACKAGE_NAME}")
file(CHMOD "${root}/etc/logrotate.d/${CPACK_PACKAGE_NAME}" PERMISSIONS ${plain})

# The folders of the database and the log; the sysop gives them to the user
# torv runs as.
file(MAKE_DIRECTORY "${root}/var/lib/torv" "${root}/var/log/torv")

# Every folder 0755, whatever the umask of the build.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${root}/*")
foreach(entry ${entries})
  if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
    file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
         WORLD_EXECUTE)
  endif()
endforeach()
