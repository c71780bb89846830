# Helpers of the PACS_Acr scripts: the library's sample files, rows of an
# object, and an independent reader of ACR-NEMA files (Debian's python3, laid
# out from the byte-order types, not from the library) with what dcmdump,
# dcdump and medcon show of a file.

set acr_source_dir [file normalize [file join $env(SCRIVEL_TEST_DIR) .. ..]]
set acr_data_dir [file join $acr_source_dir acrnema tests data]
set acr_real_little [file join $sample_dir acrnema CT_Implicit_Little_Headless_Retired.dcm]
set acr_real_big [file join $sample_dir acrnema CT-lomb-an2_ACRNEMA2_bigendian.ima]
testConstraint acrsamples [expr {[file exists $acr_real_little] && [file exists $acr_real_big]}]
if {![testConstraint acrsamples]} {
    puts "the real ACR-NEMA files of the shared data are absent: their tests are skipped"
}

# The library's 16-bit sample in byte-order type `type`.
proc acr_sample {type} { return [file join $::acr_data_dir sample16_type$type.acr] }

# A copy of `file` in the scratch folder under `name`.
proc acr_copy {file name} {
    set copy [scratch_file $name]
    file delete -force $copy
    file copy $file $copy
    file attributes $copy -permissions 0644
    return $copy
}

# The entries of acr.def: a list of {tag name VR-index} in the file's order.
proc def_entries {} {
    set channel [open [file join $::env(VELMOR_DEF_PATH) acr.def] r]
    set entries {}
    foreach line [split [read $channel] \n] {
        if {[regexp {^\{0x(\w{4})(\w{4}), "([^"]*)", "(\w\w)"} $line -> group element name vr]} {
            lappend entries [list [string toupper "$group $element"] $name [lsearch {BI BD AT AN} $vr]]
        }
    }
    close $channel
    return $entries
}

# The bytes of a file.
proc bytes_of {file} {
    set channel [open $file rb]
    set bytes [read $channel]
    close $channel
    return $bytes
}

# The value bytes of an element as the independent reader finds them in a file.
proc value_bytes {file tag} {
    foreach line [lrange [split [acr_read dump $file] \n] 1 end] {
        if {[lindex $line 0] eq $tag} { return [lindex $line 2] }
    }
    return absent
}

# Every row of the open object, from `first` to the empty `next`.
proc acr_rows {} {
    set rows {}
    for {set row [PACS_Acr first]} {$row ne ""} {set row [PACS_Acr next]} {
        lappend rows $row
    }
    return $rows
}

# The rows of a file, opened and closed again.
proc acr_file_rows {file} {
    PACS_Acr open $file
    set rows [acr_rows]
    PACS_Acr close
    return $rows
}

# The reader: "dump" lists each element as {gggg eeee} {length} {value bytes
# in hex, as in the file} (pixel data: its length only); "check" answers "ok"
# or what is wrong with the group lengths and the length to end; "pixels"
# answers the 16-bit pixel words of a file, in host order, as hex.
set acr_reader {
import sys

def order_of(data):
    # the first element is a group length: group 8 or 0, element 0, length 4
    for order in range(4):
        group, element, length = u16(data, 0, order), u16(data, 2, order), u32(data, 4, order)
        if group in (0, 8) and element == 0 and length == 4:
            return order
    raise SystemExit("no byte order")

def u16(data, at, order):
    a, b = data[at], data[at + 1]
    return (a << 8 | b) if order in (0, 3) else (b << 8 | a)

def u32(data, at, order):
    b = data[at:at + 4]
    hi, lo = {0: (b[0:2], b[2:4]), 1: (b[1::-1], b[3:1:-1]),
              2: (b[3:1:-1], b[1::-1]), 3: (b[2:4], b[0:2])}[order]
    return (hi[0] << 24) | (hi[1] << 16) | (lo[0] << 8) | lo[1]

def elements(data, order):
    at = 0
    while at + 8 <= len(data):
        group, element, length = u16(data, at, order), u16(data, at + 2, order), u32(data, at + 4, order)
        yield group, element, length, at, data[at + 8:at + 8 + length]
        at += 8 + length

data = open(sys.argv[2], "rb").read()
order = order_of(data)
listed = list(elements(data, order))
if sys.argv[1] == "dump":
    print(order)
    for group, element, length, _, value in listed:
        text = "" if (group, element) == (0x7FE0, 0x0010) else value.hex().upper()
        print("{%04X %04X} %d {%s}" % (group, element, length, text))
elif sys.argv[1] == "check":
    faults = []
    for group, element, length, at, value in listed:
        if element not in (0, 1):
            continue
        after = at + 12
        if element == 0:
            end = max([a + 8 + l for g, _, l, a, _ in listed if g == group])
            expected = end - after
        else:
            expected = len(data) - after
        if u32(value, 0, order) != expected:
            faults.append("(%04X,%04X) %d, not %d" % (group, element, u32(value, 0, order), expected))
    print("\n".join(faults) or "ok")
elif sys.argv[1] == "pixels":
    for group, element, length, _, value in listed:
        if (group, element) == (0x7FE0, 0x0010):
            print(" ".join("%04X" % u16(value, i, order) for i in range(0, len(value), 2)))
}

proc acr_read {mode file} { return [python $::acr_reader $mode $file] }

# What dcmdump (-f -ti, long values whole) shows of each element but group
# lengths and lengths to end: a dict "gggg eeee" -> {VR value}.
proc dcmdump_elements {file} {
    set channel [open [list | dcmdump -f -ti +L $file 2>@1] r]
    fconfigure $channel -encoding iso8859-1
    set shown [dict create]
    foreach line [split [read $channel] \n] {
        # Pixel data and other long binary values are not compared.
        if {[string length $line] > 4096} continue
        if {![regexp {^\((\w{4}),(\w{4})\) (\w\w) } $line -> group element vr]} continue
        if {$element in {0000 0001}} continue
        set value [string trimright [string range $line 15 [string last " #" $line]]]
        regexp {^\[(.*)\]$} $value -> value
        dict set shown [string toupper "$group $element"] [list $vr $value]
    }
    close $channel
    return $shown
}

# What dicom3tools' dcdump shows of each text: a dict "gggg eeee" ->
# {value-length text}.
proc dcdump_texts {file} {
    set channel [open [list | dcdump $file 2>@1] r]
    fconfigure $channel -encoding iso8859-1
    set shown [dict create]
    foreach line [split [read $channel] \n] {
        if {[regexp {^\(0x(\w{4}),0x(\w{4})\).*VL=<0x(\w+)>\s+<(.*)> $} $line -> group element length text]} {
            dict set shown [string toupper "$group $element"] [list [expr {"0x$length"}] $text]
        }
    }
    close $channel
    return $shown
}

# What medcon shows of each element: a list of {gggg eeee} {length}.
proc medcon_elements {file} {
    set shown {}
    set group ""
    foreach line [split [exec medcon -d -f $file 2>@1] \n] {
        regexp {^Group\s+\(2\): 0x(\w{4})} $line -> group
        regexp {^Element \(2\): 0x(\w{4})} $line -> element
        if {[regexp {^Length\s+\(4\): (\d+)} $line -> length]} {
            lappend shown [list [string toupper "$group $element"] $length]
        }
    }
    return $shown
}

# The BI value a dcmdump text shows, as our rows give it (16-bit, signed).
proc as_signed16 {vr value} {
    set numbers {}
    if {$vr in {OW OB}} {
        foreach word [split $value \\] { lappend numbers [expr {"0x$word"}] }
    } else {
        set numbers [split $value \\]
    }
    set signed {}
    foreach number $numbers {
        set number [expr {$number & 0xFFFF}]
        lappend signed [expr {$number >= 0x8000 ? $number - 0x10000 : $number}]
    }
    return [join $signed \\]
}

# Runs a Tcl script in a fresh tclsh of its own (the module not loaded by
# the main interpreter there); returns its standard output.
proc acr_run_tclsh {script} {
    set file [scratch_file script-[incr ::acr_scripts].tcl]
    set channel [open $file w]
    puts $channel $script
    close $channel
    return [exec_tclsh $file]
}

# Runs tclsh on a script file with its arguments (with the sanitizers'
# run-times first when the module is built with them); returns its output.
proc exec_tclsh {args} {
    if {$::sanitizer_preload ne ""} { set ::env(LD_PRELOAD) $::sanitizer_preload }
    try {
        return [exec [info nameofexecutable] {*}$args 2>@1]
    } finally {
        unset -nocomplain ::env(LD_PRELOAD)
    }
}
