// The remnants of an open file's table, drawn under its listing: a heading that
// says they are in the file but in no macro, how many nodes and chains, and each
// chain that types more than NUL bytes as a line, as the listing draws a macro,
// after the node it starts at, its nodes in its title.
import { grouped, plural } from "./collection.js";
import { appendShown } from "./display.js";
import { element } from "./elements.js";
import { remnantLineStart, remnantsOf } from "./remnants.js";

// The nodes of a chain, in words: "nodes 2, 3, 4 and 5", the first twelve of a
// long one.
function nodesText(nodes) {
    const MOST = 12;
    const shown = nodes.slice(0, MOST).join(", ");
    if (nodes.length === 1)
        return "node " + shown;
    if (nodes.length > MOST)
        return "nodes " + shown + " and " + grouped(nodes.length - MOST) + " more";
    return "nodes " + shown.replace(/, (\d+)$/, " and $1");
}

// The section of the file's remnants, in the code page's characters (high), its
// lines wrapped or not, and the elements of its lines, which follow the
// listing's in number; null for a file whose table holds none.
export function remnantsSection(file, high, wrapped) {
    const remnants = remnantsOf(file);
    if (remnants === null)
        return null;
    const count = remnants.lineEnds.length, notShown = remnants.notShown;
    const section = element("section", "remnants");
    section.setAttribute("aria-labelledby", "remnants-heading");
    const heading = element("h3", "", "In the file, but in no macro");
    heading.id = "remnants-heading";
    section.append(heading, element("p", "remnants-note",
        plural(file.remnantNodes, "node", "nodes") + " that no key reaches still " +
        (file.remnantNodes === 1 ? "holds" : "hold") + " something, in " +
        plural(count + notShown, "chain", "chains") + ": what is left of macros taken off their keys, or of " +
        "older ones. The listing leaves them out; anyone given this file can read them." +
        (notShown === 0 ? "" : " " + plural(notShown, "chain types", "chains type") + " nothing but NUL bytes, " +
         "as free nodes do, and " + (notShown === 1 ? "is" : "are") + " not shown.")));
    const lines = [];
    if (count > 0) {
        const pre = element("pre", "listing remnant-lines");
        pre.tabIndex = 0;  // scrolled from the keyboard too
        pre.setAttribute("role", "region");
        pre.setAttribute("aria-label", "Remnants of " + file.path);
        pre.classList.toggle("wrapped", wrapped);
        for (let r = 0; r < count; ++r) {
            const line = element("span", "line");
            line.dataset.node = remnants.firsts[r];
            line.title = nodesText(remnants.nodesOf(r));
            appendShown(line, remnants.bytes, remnantLineStart(remnants, r), remnants.lineEnds[r] + 2, high);
            pre.append(line);
            lines.push(line);
        }
        section.append(pre);
    }
    return { section, lines };
}
