# Install-time bookkeeping, so that the uninstall step (cmake/Uninstall.cmake)
# removes what the installation made and nothing else: the folders it made,
# and the content of each file it put in place. Included by the install
# scripts. Folders are kept as they were made, with DESTDIR in front when it
# was set; files as in install_manifest.txt, without it.
#
#   scourlet_note_new_folders(<folder>...)      before files go into <folder>
#   scourlet_install_program(<program> <bindir> <strip>)
#                                               a program, unless a link stands
#                                               in its place
#   scourlet_write_install_record(<build dir>)  once everything is installed

# Notes each given folder, and each folder above it, that does not exist yet:
# the install about to write into it makes them.
function(scourlet_note_new_folders)
    foreach(folder IN LISTS ARGN)
        if(NOT IS_ABSOLUTE "${folder}")
            set(folder "${CMAKE_INSTALL_PREFIX}/${folder}")
        endif()
        get_filename_component(folder "${folder}" ABSOLUTE)
        set(folder "$ENV{DESTDIR}${folder}")
        while(NOT EXISTS "${folder}" AND NOT IS_SYMLINK "${folder}")
            set_property(GLOBAL APPEND PROPERTY SCOURLET_NEW_INSTALL_FOLDERS "${folder}")
            get_filename_component(parent "${folder}" DIRECTORY)
            if(parent STREQUAL folder)
                break()
            endif()
            set(folder "${parent}")
        endwhile()
    endforeach()
endfunction()

# Installs <program> into <bindir> (below the prefix unless absolute), as
# install(TARGETS) would, stripped with <strip> under `cmake --install --strip`.
# A symbolic link in its place is someone's choice, not an earlier install
# (which puts files): the Advanced pane's Install Command Line Tool links
# ~/.local/bin/scourlet to its own copy. The link is kept and said to be, and
# the program is not installed there (nor recorded as installed).
function(scourlet_install_program program bindir strip)
    if(IS_ABSOLUTE "${bindir}")
        set(folder "${bindir}")
    else()
        set(folder "${CMAKE_INSTALL_PREFIX}/${bindir}")
    endif()
    get_filename_component(name "${program}" NAME)
    set(place "$ENV{DESTDIR}${folder}/${name}")
    if(IS_SYMLINK "${place}")
        file(READ_SYMLINK "${place}" target)
        message(STATUS "Kept: ${place}, a link to ${target} (as the Advanced pane's "
                       "Install Command Line Tool makes); ${name} is not installed there. "
                       "To install it there, remove the link and install again.")
        return()
    endif()
    file(INSTALL DESTINATION "${folder}" TYPE EXECUTABLE FILES "${program}")
    # file(INSTALL) lists what it installed in this function's scope: the
    # list install_manifest.txt is written from is the caller's.
    set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
    if(CMAKE_INSTALL_DO_STRIP AND strip)
        execute_process(COMMAND "${strip}" "${place}")
    endif()
endfunction()

# Writes, into <build dir>:
#  - install_folders.txt: the folders noted by this install, with those an
#    earlier install into the same place made and that are still there
#    (installing twice makes nothing the second time, yet the folders are
#    still the installation's);
#  - install_digests.txt: the SHA-256 of each file installed, as sha256sum
#    writes it, so that the uninstall removes a file only while it holds what
#    was installed.
function(scourlet_write_install_record build)
    set(file "${build}/install_folders.txt")
    get_property(folders GLOBAL PROPERTY SCOURLET_NEW_INSTALL_FOLDERS)
    if(EXISTS "${file}")
        file(STRINGS "${file}" earlier)
        foreach(folder IN LISTS earlier)
            if(IS_DIRECTORY "${folder}")
                list(APPEND folders "${folder}")
            endif()
        endforeach()
    endif()
    list(REMOVE_DUPLICATES folders)
    list(SORT folders)
    list(JOIN folders "\n" text)
    file(WRITE "${file}" "${text}")

    set(digests "")
    foreach(installed IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
        set(path "$ENV{DESTDIR}${installed}")
        if(NOT IS_SYMLINK "${path}" AND EXISTS "${path}" AND NOT IS_DIRECTORY "${path}")
            file(SHA256 "${path}" digest)
            string(APPEND digests "${digest}  ${installed}\n")
        endif()
    endforeach()
    file(WRITE "${build}/install_digests.txt" "${digests}")
endfunction()
