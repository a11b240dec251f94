/* The stub image's sections.  The image is a run of 512-byte file pieces
   (the smallest file alignment Windows loads for an image whose sections
   are page-aligned in memory), and each section ends in a part-filled
   piece, so the image is as small as its sections are few:

     .text   the code, read and executed
     .edata  the export directory, then the read-only constants
     .idata  the import tables, then the initialised data, written
     .bss    the zero-filled data, with no bytes in the file
     .rsrc   the icon and the version block
     .reloc  the base relocations, so that the loader may place the image
             anywhere (address-space randomisation)

   The linker finds the export, import and resource directories and the
   relocations by these section names, and points each directory at the
   start of its section: so the export directory and the import tables
   come first in theirs, and the constants and the data follow.  The
   directory sizes then cover the whole section, which loaders accept: they
   walk the import descriptors to the empty one that ends them, and no
   exported routine lies in the export section, so none is taken for a
   forwarder.  The loader writes the import address table whatever its
   section's protection; here it shares the written section with the data.
   Nothing is both written and executed. */
OUTPUT_FORMAT(pei-i386)
SECTIONS
{
  . = SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .text __image_base__ + __section_alignment__ :
  {
    *(.text)
    *(SORT(.text$*))
    *(.text.*)
    /* The stub has no run-time to call static constructors and
       destructors: the assertion below keeps any from being linked. */
    __structors_start = .;
    KEEP (*(.ctors .ctor .ctors.* .dtors .dtor .dtors.*))
    __structors_end = .;
  }
  ASSERT(__structors_end == __structors_start,
         "the stub has no run-time to run static constructors or destructors")
  .edata BLOCK(__section_alignment__) :
  {
    *(.edata)
    *(.rdata)
    *(SORT(.rdata$*))
  }
  .idata BLOCK(__section_alignment__) :
  {
    /* The import descriptors, their empty terminator, the lookup tables,
       the address table, the names: in the order the linker sorts them. */
    KEEP (SORT(*)(.idata$2))
    KEEP (SORT(*)(.idata$3))
    LONG (0); LONG (0); LONG (0); LONG (0); LONG (0);
    KEEP (SORT(*)(.idata$4))
    __IAT_start__ = .;
    KEEP (SORT(*)(.idata$5))
    __IAT_end__ = .;
    KEEP (SORT(*)(.idata$6))
    KEEP (SORT(*)(.idata$7))
    *(.data)
    *(SORT(.data$*))
  }
  .bss BLOCK(__section_alignment__) :
  {
    *(.bss)
    *(COMMON)
  }
  .rsrc BLOCK(__section_alignment__) : SUBALIGN(4)
  {
    KEEP (*(.rsrc))
    KEEP (*(.rsrc$*))
  }
  .reloc BLOCK(__section_alignment__) :
  {
    *(.reloc)
  }
  /DISCARD/ :
  {
    *(.drectve)
    *(.note.GNU-stack)
    *(.gnu.lto_*)
    *(.debug*)
    *(.zdebug*)
  }
}
