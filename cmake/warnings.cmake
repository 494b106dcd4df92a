# Warnings are errors in our own code; third-party targets do not use this.
add_library(sfx_warnings INTERFACE)
target_compile_options(sfx_warnings INTERFACE -Wall -Wextra -Werror -Wno-missing-field-initializers)
