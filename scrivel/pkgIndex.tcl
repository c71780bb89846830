# Tcl package index of the scrivel extension: the module lies beside this file.
package ifneeded scrivel 1.0 [list load [file join $dir libscrivel.so] Scrivel]
