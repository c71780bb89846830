# Shared by every tcltest script: loads the module built for this test run,
# sets the constraints for optional inputs, and ends the run with a non-zero
# exit status when a test failed (tcltest alone exits 0).
package require tcltest 2.5
namespace import ::tcltest::*

if {![info exists env(SCRIVEL_LIBRARY)]} {
    puts stderr "SCRIVEL_LIBRARY is not set: run the scripts through ctest"
    exit 2
}
load $env(SCRIVEL_LIBRARY) Scrivel
# Under the sanitizers tclsh starts with their run-times preloaded; the
# programs the scripts run (python3, DCMTK, dicom3tools) are not ours to
# check, so they start without. A script that starts tclsh with the module
# again puts it back for that run.
set sanitizer_preload [expr {[info exists env(LD_PRELOAD)] ? $env(LD_PRELOAD) : ""}]
unset -nocomplain env(LD_PRELOAD)

# Real sample files: the shared ones and pydicom's.
set sample_dir [expr {[info exists env(VELMOR_SAMPLE_DIR)] ? $env(VELMOR_SAMPLE_DIR) : ""}]
testConstraint samples [expr {$sample_dir ne "" && [file isdirectory $sample_dir]}]
set pydicom_dir ""
if {![catch {exec /usr/bin/python3 -c {import pydicom.data, os; print(os.path.dirname(pydicom.data.get_testdata_file("CT_small.dcm")))}} dir]} {
    set pydicom_dir $dir
}
testConstraint pydicom [expr {$pydicom_dir ne ""}]
foreach program {dcmdump dciodvfy dcdump medcon} {
    testConstraint $program [expr {[auto_execok $program] ne ""}]
}
testConstraint root [expr {[exec id -u] == 0}]

# A fresh scratch folder per script, removed at the end.
set scratch [file join [temporaryDirectory] scrivel-[pid]-[clock clicks]]
file mkdir $scratch
proc scratch_file {name} { return [file join $::scratch $name] }

# The sample file `name` of the shared data, or "" when it is absent.
proc sample_file {name} { return [file join $::sample_dir $name] }
proc pydicom_file {name} { return [file join $::pydicom_dir $name] }

# Runs Debian's python3 on a script with arguments; returns its standard output.
proc python {script args} { return [exec /usr/bin/python3 -c $script {*}$args] }

proc finish {} {
    set failed $::tcltest::numTests(Failed)
    set total $::tcltest::numTests(Total)
    set skipped $::tcltest::numTests(Skipped)
    cleanupTests
    file delete -force $::scratch
    if {$failed} { exit 1 }
    # Everything skipped (inputs missing): ctest shows it as skipped.
    if {$total > 0 && $skipped == $total} { exit 77 }
    exit 0
}
