# The Wine prefixes that tests run in, each inside a build folder, set up and
# removed by prefix.sh as a ctest fixture: for the Windows test programs, and
# on Linux for the tests that hold a file with a Windows program.
set(HARLEQUAY_WINE_FIXTURE_FOLDER ${CMAKE_CURRENT_LIST_DIR})

# The environment of the tests whose prefix prefix.sh sets up in `folder`;
# prefix.sh names the same folders.
function(harlequay_wine_environment var folder)
    set(home ${folder}/wine-home)
    set(${var}
        WINEPREFIX=${folder}/wine-prefix
        WINEDEBUG=-all
        # Wine names the files of a Windows path in the locale's character set,
        # so without a UTF-8 locale (a minimal machine or a container) a name
        # outside ASCII cannot be made; the Windows side is the same under any.
        LC_ALL=C.UTF-8
        # No offer to install Mono or Gecko: nothing here needs them.
        "WINEDLLOVERRIDES=mscoree,mshtml="
        HOME=${home}
        XDG_CONFIG_HOME=${home}/.config
        XDG_DATA_HOME=${home}/.local/share
        XDG_CACHE_HOME=${home}/.cache
        # The file naming the display of the tests' Xvfb, read by run.sh.
        HARLEQUAY_WINE_DISPLAY=${folder}/wine-display
        ${ARGN}
        PARENT_SCOPE)
endfunction()

# Sets up and removes the prefix in `folder` as the fixture `fixture`, for
# the Wine `loader`, with the tests' `environment`.
function(harlequay_wine_fixture fixture folder environment loader)
    set(script ${HARLEQUAY_WINE_FIXTURE_FOLDER}/prefix.sh)
    add_test(NAME ${fixture}.start COMMAND ${script} start ${folder} ${loader})
    add_test(NAME ${fixture}.stop COMMAND ${script} stop ${folder} ${loader})
    set_tests_properties(${fixture}.start PROPERTIES FIXTURES_SETUP ${fixture} TIMEOUT 300
                                                     ENVIRONMENT "${environment}")
    set_tests_properties(${fixture}.stop PROPERTIES FIXTURES_CLEANUP ${fixture} TIMEOUT 120
                                                    ENVIRONMENT "${environment}")
endfunction()
