# The PACS_Acr save as the table of output cases runs it: opens the input
# with the command and saves it under the target's name.
#   tclsh8.6 pacs_acr_save.tcl <module> <input> <target>
lassign $argv module input target
load $module Scrivel
if {[catch {PACS_Acr open $input; PACS_Acr save $target} message]} {
    puts stderr $message
    exit 1
}
PACS_Acr close
exit 0
