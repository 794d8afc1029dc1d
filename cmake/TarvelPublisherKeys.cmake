# The publisher's public keys installed into the tool's trusted-keys folder
# (TARVEL_INSTALLED_TRUSTED_KEYS, /etc/tarvel-download/trusted-keys for the
# prefix /usr), so that a package built with them checks downloads against
# that publisher's signed lists out of the box:
#
#   cmake -DTARVEL_PUBLISHER_KEYS="keys/tarvel-publisher.pub;keys/next.pub" ...
#
# Each file is a minisign public key as `minisign -G` writes it and keeps its
# name, which must end in .pub (the tool reads only *.pub files there). A
# relative path is taken from the source folder. Each file is checked here,
# at configure time, so that a package never ships a key the tool would
# refuse. TARVEL_INSTALLED_PUBLISHER_KEYS is set to the installed paths.
set(TARVEL_PUBLISHER_KEYS "" CACHE STRING
    "The publisher's minisign public keys (.pub files, ;-separated) to install into the trusted-keys folder")

# A minisign public key: "untrusted comment: ..." and the base64 of 42
# bytes (the algorithm, the key id and the Ed25519 key), 56 characters.
set(tarvel_key_comment_prefix "untrusted comment:")
set(tarvel_key_base64_pattern "^[A-Za-z0-9+/]+$")
set(tarvel_key_base64_length 56)
set(tarvel_key_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# tarvel_check_publisher_key(PATH): stops the configuration unless PATH is a
# readable minisign public key named *.pub.
function(tarvel_check_publisher_key path)
  set(what "TARVEL_PUBLISHER_KEYS: ${path}")
  if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
    message(FATAL_ERROR "${what}: no such file")
  endif()
  if(NOT path MATCHES "\\.pub$")
    message(FATAL_ERROR "${what}: the name must end in .pub (the tool reads only *.pub keys)")
  endif()
  file(STRINGS "${path}" lines)
  list(LENGTH lines count)
  if(NOT count EQUAL 2)
    message(FATAL_ERROR "${what}: not a minisign public key (${count} lines, not 2)")
  endif()
  list(GET lines 0 comment)
  list(GET lines 1 key)
  string(LENGTH "${key}" key_length)
  if(NOT comment MATCHES "^${tarvel_key_comment_prefix}" OR NOT key MATCHES "${tarvel_key_base64_pattern}"
     OR NOT key_length EQUAL tarvel_key_base64_length)
    message(FATAL_ERROR "${what}: not a minisign public key (\"${tarvel_key_comment_prefix} ...\" "
                        "and ${tarvel_key_base64_length} characters of base64)")
  endif()
endfunction()

set(TARVEL_INSTALLED_PUBLISHER_KEYS "")
set(tarvel_publisher_key_names "")
foreach(key IN LISTS TARVEL_PUBLISHER_KEYS)
  cmake_path(ABSOLUTE_PATH key BASE_DIRECTORY ${PROJECT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE key_path)
  tarvel_check_publisher_key("${key_path}")
  cmake_path(GET key_path FILENAME key_name)
  if(key_name IN_LIST tarvel_publisher_key_names)
    message(FATAL_ERROR "TARVEL_PUBLISHER_KEYS: two keys named ${key_name}")
  endif()
  list(APPEND tarvel_publisher_key_names ${key_name})
  # A changed key file is checked again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${key_path}")
  install(FILES "${key_path}" DESTINATION ${TARVEL_INSTALLED_TRUSTED_KEYS}
          PERMISSIONS ${tarvel_key_permissions} COMPONENT tarvel_tool)
  list(APPEND TARVEL_INSTALLED_PUBLISHER_KEYS "${TARVEL_INSTALLED_TRUSTED_KEYS}/${key_name}")
endforeach()
