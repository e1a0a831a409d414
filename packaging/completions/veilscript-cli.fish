# fish completion for veilscript-cli
set -l commands encode decode qr passphrase
set -l coders encode decode

complete -c veilscript-cli -f
complete -c veilscript-cli -n "not __fish_seen_subcommand_from $commands" -a encode -d 'Text to code'
complete -c veilscript-cli -n "not __fish_seen_subcommand_from $commands" -a decode -d 'Code to text'
complete -c veilscript-cli -n "not __fish_seen_subcommand_from $commands" -a qr -d 'Code to QR code'
complete -c veilscript-cli -n "not __fish_seen_subcommand_from $commands" -a passphrase -d 'Suggest a passphrase of random words'
complete -c veilscript-cli -n "__fish_seen_subcommand_from passphrase" -s w -l words -x -d 'Number of words (default 5)'
complete -c veilscript-cli -n "__fish_seen_subcommand_from passphrase" -s m -l method -x -a 'aes128 aes256 blowfish128 blowfish256 blowfish384' -d 'Method for the time a graphics card needs'
complete -c veilscript-cli -n "not __fish_seen_subcommand_from $commands" -l version -d 'Show the version'
complete -c veilscript-cli -s h -l help -d 'Show help'
complete -c veilscript-cli -l swedish -d 'Messages in Swedish'
complete -c veilscript-cli -l english -d 'Messages in English'

complete -c veilscript-cli -n "__fish_seen_subcommand_from $commands" -s a -l alphabet -x -a 'hex letters symbols' -d 'Alphabet of the code'
complete -c veilscript-cli -n "__fish_seen_subcommand_from $coders" -s m -l method -x -a 'aes128 aes256 blowfish128 blowfish256 blowfish384' -d 'Encryption method (needs a password option)'
complete -c veilscript-cli -n "__fish_seen_subcommand_from $coders" -l password-file -r -F -d 'Password from a file'
complete -c veilscript-cli -n "__fish_seen_subcommand_from $coders" -l password-fd -x -d 'Password read to the end of an open file descriptor'
complete -c veilscript-cli -n "__fish_seen_subcommand_from $coders" -s p -l ask-password -d 'Ask for the password on the terminal'
complete -c veilscript-cli -n "__fish_seen_subcommand_from $coders" -l bytes -d 'Raw bytes in and out, no text conversion'
complete -c veilscript-cli -n "__fish_seen_subcommand_from $commands" -s i -l input -r -F -d 'Input file'
complete -c veilscript-cli -n "__fish_seen_subcommand_from $coders" -s o -l output -r -F -d 'Output file'
complete -c veilscript-cli -n "__fish_seen_subcommand_from qr" -s o -l output -r -a '(__fish_complete_suffix .svg)' -d 'SVG file'
