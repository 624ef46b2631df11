/*
 * Turns a fault into its words piece by piece in the caller's buffer, where the fault's kind
 * decides which of number, key and node are read; the others are ignored.
 */
#include "macro/table_fault.h"

#include "text/bounded_text.h"

std::size_t describe_table_fault(const table_fault& fault, char (&text)[FAULT_TEXT_BYTES])
{
    bounded_text out = text_in(text);
    switch (fault.kind) {
    // Nothing is put, so the text stays empty and the length returned is 0.
    case fault_kind::none:
        break;
    case fault_kind::too_short:
        put(out, "too short: ");
        put_number(out, fault.number);
        // Only exactly 1 takes the singular: an empty file gives "too short: 0 bytes".
        put(out, fault.number == 1 ? " byte" : " bytes");
        break;
    case fault_kind::head_outside:
        put(out, "key ");
        put_number(out, fault.key);
        put(out, "'s head ");
        put_number(out, fault.number);
        put(out, " is outside the table");
        break;
    case fault_kind::next_outside:
        // The longest text for 16-bit table values: "node 1023's next -32768 is outside the table"
        // is 44 characters, 45 with its ending zero, within FAULT_TEXT_BYTES.
        put(out, "node ");
        put_number(out, fault.node);
        put(out, "'s next ");
        put_number(out, fault.number);
        put(out, " is outside the table");
        break;
    case fault_kind::comes_back:
        put(out, "key ");
        put_number(out, fault.key);
        put(out, "'s chain comes back to node ");
        put_number(out, fault.node);
        break;
    case fault_kind::value_outside:
        put(out, "node ");
        put_number(out, fault.node);
        put(out, " holds keystroke value ");
        put_number(out, fault.number);
        break;
    }
    return text_of(out).size();
}
