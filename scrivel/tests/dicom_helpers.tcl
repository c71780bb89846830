# Helpers of the PACS_Dicom scripts: walks over the open object's rows and
# the expected texts that pydicom reads from a file.

# The module names that firstmodul and nextmodul list.
proc dicom_module_names {} {
    if {[catch {PACS_Dicom firstmodul} name]} { return {} }
    set names [list $name]
    while {![catch {PACS_Dicom nextmodul} name]} { lappend names $name }
    return $names
}

# Every top-level row of module n, firstelem then nextelem to the end; {}
# when the module has no rows.
proc dicom_module_rows {n} {
    if {[catch {PACS_Dicom firstelem $n} row]} { return {} }
    set rows [list $row]
    while {[set row [PACS_Dicom nextelem]] ne ""} { lappend rows $row }
    return $rows
}

# A dict of module number -> its rows, for every module (P.R.I.V.A.T.E too).
proc dicom_all_rows {} {
    set count [expr {[llength [dicom_module_names]] + 1}]
    set all {}
    for {set n 0} {$n < $count} {incr n} { dict set all $n [dicom_module_rows $n] }
    return $all
}

proc dicom_row_held {row} { return [string match {\* *} [lindex $row 1]] }

# tag text -> value text of every row that holds its element; the list of
# disagreements when one element shows two texts.
proc dicom_held_values {all} {
    set held {}
    dict for {n rows} $all {
        foreach row $rows {
            if {![dicom_row_held $row]} continue
            lassign $row tag name type value
            if {[dict exists $held $tag] && [dict get $held $tag] ne $value} {
                error "$tag shows \"[dict get $held $tag]\" and \"$value\""
            }
            dict set held $tag $value
        }
    }
    return $held
}

# Module number and row number of the first row with this tag text.
proc dicom_find_row {all tag} {
    dict for {n rows} $all {
        set i [lsearch -index 0 -exact $rows $tag]
        if {$i >= 0} { return [list $n $i] }
    }
    error "no row $tag"
}

# The items of the sequence at row i of module n, as nextseq lists them:
# each item the tag and value texts of its held rows.
proc dicom_sequence_items {n i} {
    PACS_Dicom firstelem $n
    PACS_Dicom firstseq $i
    # A sequence without items shows one item row that holds no item.
    if {![PACS_Dicom isFirstItem]} { return {} }
    set items {}
    set item {}
    set open 1
    while 1 {
        set code [catch {PACS_Dicom nextseq} row]
        lassign $row tag name type value
        if {$tag eq "FFFF E00D"} {
            lappend items $item
            set item {}
            set open 0
        } else {
            set open 1
            if {[dicom_row_held $row]} { lappend item $tag $value }
        }
        if {$code} break
    }
    if {$open} { lappend items $item }
    return $items
}

# pydicom's view of a file: {top-level pairs} {sequence tag -> items}.
proc dicom_expected {file} {
    return [exec /usr/bin/python3 [file join $::env(SCRIVEL_TEST_DIR) dicom_expected.py] $file]
}

# The differences between two tag -> text dicts, as readable lines.
proc dicom_dict_differences {expected actual} {
    set lines {}
    dict for {tag text} $expected {
        if {![dict exists $actual $tag]} {
            lappend lines "$tag missing (pydicom: \"$text\")"
        } elseif {[dict get $actual $tag] ne $text} {
            lappend lines "$tag \"[dict get $actual $tag]\" (pydicom: \"$text\")"
        }
    }
    dict for {tag text} $actual {
        if {![dict exists $expected $tag]} { lappend lines "$tag \"$text\" not in the file" }
    }
    return $lines
}

# dcmdump's view of a file's data set as a dict: the path of each element
# (tags "gggg,eeee" of each level, items numbered from 1 in brackets) -> its
# VR and value as dcmdump prints them; a sequence's value is its item count.
# The meta header, group lengths and delimitation items are left out.
proc dicom_dump {file} {
    set out {}
    set in_data_set 0
    set stack {}
    foreach line [split [exec dcmdump -q +L $file] \n] {
        if {[string match "# Dicom-Data-Set*" $line]} { set in_data_set 1; continue }
        if {!$in_data_set || ![regexp {^( *)\(([0-9a-f]{4},[0-9a-f]{4})\) (\S+) (.*)$} $line -> indent tag vr rest]} continue
        set depth [expr {[string length $indent] / 2}]
        set stack [lrange $stack 0 [expr {$depth - 1}]]
        if {$tag in {fffe,e00d fffe,e0dd}} continue
        regsub {\s+#\s+(\d+|u/l), \d+ \S+$} $rest {} value
        if {$tag eq "fffe,e000"} {
            # The item's number: one more than the items its sequence had so far.
            set sequence [lindex $stack end]
            dict incr counts $sequence
            lappend stack "$sequence\[[dict get $counts $sequence]\]"
            continue
        }
        set path [expr {$depth ? "[lindex $stack end].$tag" : $tag}]
        lappend stack $path
        if {[string match *,0000 $tag]} continue
        regexp {^\(Sequence with \S+ length #=(\d+)\)} $value -> value
        dict set out $path "$vr $value"
    }
    return $out
}

# What changed from one file to another as dcmdump shows them:
# "path: before -> after" lines, "absent" for a missing element.
proc dicom_dump_differences {before after} {
    set old [dicom_dump $before]
    set new [dicom_dump $after]
    set lines {}
    foreach path [lsort -unique [concat [dict keys $old] [dict keys $new]]] {
        set a [expr {[dict exists $old $path] ? [dict get $old $path] : "absent"}]
        set b [expr {[dict exists $new $path] ? [dict get $new $path] : "absent"}]
        if {$a ne $b} { lappend lines "$path: $a -> $b" }
    }
    return $lines
}

# A fresh copy of the small NM file the edit scripts work on, written by
# pydicom (dicom_fixture.py) in the transfer syntax given.
proc dicom_fixture {name {syntax 1.2.840.10008.1.2.1}} {
    set file [scratch_file $name]
    exec /usr/bin/python3 [file join $::env(SCRIVEL_TEST_DIR) dicom_fixture.py] $file $syntax
    return $file
}

# pydicom's differences between two files (dicom_compare.py).
proc dicom_changes {before after} {
    return [split [exec -ignorestderr /usr/bin/python3 [file join $::env(SCRIVEL_TEST_DIR) dicom_compare.py] $before $after] \n]
}

# The error lines dciodvfy reports for a file.
proc dicom_iod_errors {file} {
    catch {exec dciodvfy $file 2>@1} report
    return [lsort -unique [lsearch -all -inline -glob [split $report \n] Error*]]
}
