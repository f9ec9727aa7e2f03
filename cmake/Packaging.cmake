# The Debian package: `cpack -G DEB` in the build folder, after the build, makes
# virelo_1.0_<arch>.deb of what `cmake --install` puts in place under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME virelo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Debian's synopsis is a phrase without an article.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small desktop MIDI piano played with the mouse")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "One window of fixed size shows a keyboard of 65 keys: press the mouse button"
  "on a key and sweep across the keys to play. It sounds through its built-in"
  "General MIDI synthesizer (FluidSynth) or on any MIDI port of the system"
  "(ALSA sequencer, JACK).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# A package carries no debugging information; the build folder keeps it.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The maintainers' address is the one the project's commits come from; data/changelog and
# data/copyright name the same.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER
  "Virelo maintainers <maintainers@users.noreply.c-seed-099dbedc.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# dpkg-shlibdeps finds the libraries the program links to and names their packages.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The built-in synthesizer needs a General MIDI SoundFont in SF2 form to make a sound; any
# package that provides one will do.
# On a Wayland desktop Qt's Wayland plugin runs the program as a native client (tests/wayland);
# without it the program needs XWayland, which not every compositor runs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fluid-soundfont-gm | sf2-soundfont-gm, qt6-wayland")

include(CPack)
