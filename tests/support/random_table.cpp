/*
 * Deals shuffled key codes a macro each out of nodes not used yet, and links the last node of some
 * chains to a node used earlier, so that keys share tails. The draws come from the caller's
 * generator, which moves on with them. Damage is a separate step, written over a finished table.
 */
#include "support/random_table.h"

#include <algorithm>
#include <numeric>

namespace {

int between(std::mt19937& random, int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(random);
}

bool chance(std::mt19937& random, double p)
{
    return std::bernoulli_distribution(p)(random);
}

std::int16_t random_item(std::mt19937& random, const random_table_shape& shape)
{
    static constexpr int ODD_VALUES[] = {-32768, -191, -1, 0, 10, 13, 34, 92, 255};
    // The odd values are tried first, so the keystroke chance holds only for the rest: with 0.3
    // and 0.2, as in ANY_TABLE, 0.7 * 0.2 = 14% of the items are keystrokes and 56% printable
    // characters.
    if (chance(random, shape.odd_value_chance))
        return static_cast<std::int16_t>(ODD_VALUES[between(random, 0, static_cast<int>(std::size(ODD_VALUES)) - 1)]);
    if (chance(random, shape.keystroke_chance))
        return static_cast<std::int16_t>(between(random, FIRST_KEYSTROKE, LAST_KEYSTROKE));
    return static_cast<std::int16_t>(between(random, ' ', '~'));
}

}  // namespace

fixture_table random_table(std::mt19937& random, const random_table_shape& shape)
{
    fixture_table table = empty_table();

    // The first key_count codes of a shuffle all differ, so no key is given a macro twice.
    std::array<int, KEY_CODES> keys;
    std::iota(keys.begin(), keys.end(), 0);
    std::shuffle(keys.begin(), keys.end(), random);
    const int key_count = between(random, shape.min_keys, shape.max_keys);

    for (int n = 0; n < key_count; ++n) {
        const int k = keys[n];
        if (chance(random, shape.empty_chance)) {
            define_macro(table, k, {});
            continue;
        }
        const int room = MACRO_NODES - table.used_nodes;
        // With no room left, a shared tail is the one way to still give a macro that has items.
        const bool share = table.used_nodes > 0 && (room == 0 || chance(random, shape.share_chance));
        int length = std::min(between(random, shape.min_items, shape.max_items), room);
        if (length == 0 && !share)
            length = std::min(1, room);

        macro_items items;
        for (int i = 0; i < length; ++i)
            items.push_back(random_item(random, shape));
        // Drawn before define_macro takes its nodes, so the link leads to earlier nodes and cannot
        // close a loop: with 30 nodes used, a chain of 5 takes 30 to 34, and node 34 points into 0
        // to 29.
        const std::int16_t tail = share ? static_cast<std::int16_t>(between(random, 0, table.used_nodes - 1))
                                        : END_OF_LIST;
        if (items.empty()) {
            table.heads[k] = tail;  // the whole macro is another key's tail
        } else {
            define_macro(table, k, items);
            table.nodes[table.used_nodes - 1].next = tail;
        }
    }

    // Junk that a reader of the table must never reach.
    for (int i = table.used_nodes; i < MACRO_NODES; ++i)
        table.nodes[i] = {static_cast<std::int16_t>(between(random, -32768, 32767)),
                          static_cast<std::int16_t>(between(random, -32768, 32767))};
    return table;
}

void damage_at_random(std::mt19937& random, fixture_table& table, int count)
{
    std::uniform_int_distribution<int> key(0, KEY_CODES - 1), node(0, MACRO_NODES - 1), field(0, 2);
    const std::int16_t odd_values[] = {-32768, -2, 512, 1024, 1025, 2000, 32767};
    for (int damage = 0; damage < count; ++damage) {
        // About half the values are node numbers: as a next, one may close a loop; as a value, it
        // is past the keystrokes only above 511.
        const std::int16_t value = random() % 2 == 0 ? odd_values[random() % std::size(odd_values)]
                                                     : static_cast<std::int16_t>(node(random));
        switch (field(random)) {
        case 0: table.heads[static_cast<std::size_t>(key(random))] = value; break;
        case 1: table.nodes[static_cast<std::size_t>(node(random))].next = value; break;
        default: table.nodes[static_cast<std::size_t>(node(random))].value = value; break;
        }
    }
}
