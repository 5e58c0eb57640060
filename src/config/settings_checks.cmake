# Checks of the settings of a build. Each function sets <out> to the reason a value is bad, or
# to "" when it is good. Plain CMake script, so the tests can run it with `cmake -P`.

# The checks shared by dotted names: not empty, at most <maxLength> characters, the whole
# <pattern> (else <patternReason>), no label beginning or ending with a hyphen, and each label at
# most <maxLabel> characters. Sets <out> to the reason, or "".
function(_vespera_check_dotted_name value maxLength maxLabel pattern patternReason out)
  set(reason "")
  string(LENGTH "${value}" length)
  if(length EQUAL 0)
    set(reason "it is empty")
  elseif(length GREATER maxLength)
    set(reason "it is longer than ${maxLength} characters")
  elseif(NOT "${value}" MATCHES "${pattern}")
    set(reason "${patternReason}")
  else()
    string(REPLACE "." ";" labels "${value}")
    foreach(label IN LISTS labels)
      string(LENGTH "${label}" labelLength)
      if(labelLength GREATER maxLabel)
        set(reason "its label \"${label}\" is longer than ${maxLabel} characters")
        break()
      elseif("${label}" MATCHES "^-|-$")
        set(reason "its label \"${label}\" begins or ends with a hyphen")
        break()
      endif()
    endforeach()
  endif()
  set(${out} "${reason}" PARENT_SCOPE)
endfunction()

# A host name as the URL parser writes it: the page script embeds it in a string and the
# navigation policy compares it byte for byte with parsed hosts, so nothing but a host in its
# normalised form may get in.
function(vespera_check_app_host value out)
  string(CONCAT patternReason "a host is labels of lower-case ASCII letters, digits and hyphens joined by single "
                              "dots, with no dot at either end; write an internationalised name in its \"xn--\" form")
  _vespera_check_dotted_name("${value}" 253 63 "^[a-z0-9-]+(\\.[a-z0-9-]+)*$" "${patternReason}" reason)
  # The URL parser reads a host whose last label is a number as an IPv4 address and rewrites it.
  if(reason STREQUAL "" AND "${value}" MATCHES "(^|\\.)([0-9]+|0x[0-9a-f]*)$")
    set(reason "it ends in a number, so it would be read as an IPv4 address")
  endif()
  set(${out} "${reason}" PARENT_SCOPE)
endfunction()

# A reverse-domain identifier ("com.vespera.desktop"); it names folders on disk.
function(vespera_check_app_identifier value out)
  string(CONCAT patternReason "a reverse-domain identifier is two or more labels of ASCII letters, digits and "
                              "hyphens joined by single dots, e.g. com.vespera.desktop")
  _vespera_check_dotted_name("${value}" 255 255 "^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$" "${patternReason}" reason)
  set(${out} "${reason}" PARENT_SCOPE)
endfunction()

# A semantic version (Semantic Versioning 2.0.0) whose three numbers fit in 64 bits.
function(vespera_check_version value out)
  set(number "(0|[1-9][0-9]*)")
  set(preRelease "(0|[1-9][0-9]*|[0-9]*[A-Za-z-][0-9A-Za-z-]*)")
  set(buildPart "[0-9A-Za-z-]+")
  set(pattern "^${number}\\.${number}\\.${number}(-${preRelease}(\\.${preRelease})*)?(\\+${buildPart}(\\.${buildPart})*)?$")
  set(reason "")
  if(NOT "${value}" MATCHES "${pattern}")
    string(CONCAT reason "a semantic version is MAJOR.MINOR.PATCH without leading zeros, optionally followed by "
                         "\"-\" and dot-separated pre-release identifiers and \"+\" and dot-separated build identifiers")
  else()
    string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)" numbers "${value}")
    foreach(digits IN ITEMS "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" "${CMAKE_MATCH_3}")
      string(LENGTH "${digits}" digitCount)
      if(digitCount GREATER 20 OR (digitCount EQUAL 20 AND "${digits}" STRGREATER "18446744073709551615"))
        set(reason "its number ${digits} does not fit in 64 bits")
        break()
      endif()
    endforeach()
  endif()
  set(${out} "${reason}" PARENT_SCOPE)
endfunction()

# Stops the configure step when a setting is bad.
function(vespera_require_good_settings)
  vespera_check_app_host("${VESPERA_APP_HOST}" reason)
  if(NOT reason STREQUAL "")
    message(FATAL_ERROR "VESPERA_APP_HOST \"${VESPERA_APP_HOST}\" is not a host name in normalised form: "
                        "${reason}. Set it with -DVESPERA_APP_HOST=<host>.")
  endif()
  vespera_check_app_identifier("${VESPERA_APP_IDENTIFIER}" reason)
  if(NOT reason STREQUAL "")
    message(FATAL_ERROR "VESPERA_APP_IDENTIFIER \"${VESPERA_APP_IDENTIFIER}\" is not a reverse-domain identifier: "
                        "${reason}. Set it with -DVESPERA_APP_IDENTIFIER=<identifier>.")
  endif()
  vespera_check_version("${VESPERA_VERSION}" reason)
  if(NOT reason STREQUAL "")
    message(FATAL_ERROR "VESPERA_VERSION \"${VESPERA_VERSION}\" is not a semantic version: "
                        "${reason}. Set it with -DVESPERA_VERSION=<version>.")
  endif()
endfunction()
