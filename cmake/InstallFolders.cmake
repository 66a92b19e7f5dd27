# Install-time bookkeeping of the folders an installation makes, so that the
# uninstall step (cmake/Uninstall.cmake) removes them again and no other.
# Included by the install scripts. The folders are kept as they were made, with
# DESTDIR in front when it was set.
#
#   scourlet_note_new_folders(<folder>...)   before files go into <folder>
#   scourlet_write_install_folders(<file>)   once everything is installed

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

# Writes the folders noted by this install, with those an earlier install into
# the same place made and that are still there (installing twice makes nothing
# the second time, yet the folders are still the installation's).
function(scourlet_write_install_folders file)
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
endfunction()
