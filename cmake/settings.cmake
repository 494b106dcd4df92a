# Values built into the installer. They are build settings, never run-time
# configuration.

# 79 bytes of code page 936 text, written as hex. Stub and packer must agree.
set(SFXKIT_PACKAGE_SALT_HEX
    "7366786b697420b0b2d7b0b0fccdead5fbd0d4d0a3d1e9d1cea3bab4cbd6b5bdf6b9a9b4f2b0fcb9a4bedfd3ebb0b2d7b0b3ccd0f2b9b2d3c3a3acc7ebcef0cde2b4aba1a3763120323032362d3132"
    CACHE STRING "Package salt: hex of 79 bytes shared by the installer stub and sfxpack")

string(LENGTH "${SFXKIT_PACKAGE_SALT_HEX}" _salt_hex_length)
if(NOT _salt_hex_length EQUAL 158 OR NOT SFXKIT_PACKAGE_SALT_HEX MATCHES "^[0-9a-fA-F]+$")
  message(FATAL_ERROR "SFXKIT_PACKAGE_SALT_HEX must be 158 hexadecimal digits (79 bytes)")
endif()
string(REGEX REPLACE "([0-9a-fA-F][0-9a-fA-F])" "'\\\\x\\1'," SFXKIT_SALT_INITIALIZER "${SFXKIT_PACKAGE_SALT_HEX}")
string(REGEX REPLACE ",$" "" SFXKIT_SALT_INITIALIZER "${SFXKIT_SALT_INITIALIZER}")

# Opened when the cover picture is clicked; printable ASCII.
set(SFXKIT_COVER_LINK_ADDRESS "https://sfxkit.example/"
    CACHE STRING "Web address opened by a click on the installer's cover picture")
if(NOT SFXKIT_COVER_LINK_ADDRESS MATCHES "^[!#-~]*$")
  message(FATAL_ERROR "SFXKIT_COVER_LINK_ADDRESS must be printable ASCII without blanks or double quotes")
endif()
