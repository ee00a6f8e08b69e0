// The installer's own sentences, in English, for the message catalogs
// (po/installer/): read by xgettext and by packaging/installer_languages.cmake,
// which writes them into the installer as NSIS language strings, one per
// language; never compiled. One entry a line: the language string's name, then
// its English. The installer's standard pages speak from NSIS' own language files.
#define INSTALLER_TEXT(name, english)

// TRANSLATORS: A line of the installer's log; {folder} is the folder of an install that is no longer there.
INSTALLER_TEXT(VELKARO_DROPPING_ENTRY, Tr("Dropping the entry of an install that is gone: {folder}"))
// TRANSLATORS: A line of the installer's log; {folder} is the folder of the earlier install being removed.
INSTALLER_TEXT(VELKARO_REMOVING, Tr("Removing the install in {folder}"))
// TRANSLATORS: {product} is the product's name; {folder} the folder of the earlier install.
INSTALLER_TEXT(VELKARO_REMOVE_FAILED, Tr("{product} in {folder} could not be removed; nothing was installed."))
