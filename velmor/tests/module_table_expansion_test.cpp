// The module tables read for objects expand each module when it is first
// asked for: every module so expanded, from several threads at once, must be
// the module a reading that expands the whole file at once gives.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "application/definition_files.h"
#include "module_tables/module_table_data.h"

namespace {

// Compares two readings of modules.def, one expanded whole and one whose modules are expanded when
// first asked for. Four threads ask the second reading for every module at once, the addresses
// they got are compared with each other, and then each module and IOD is compared with the first
// reading. expect_same goes down into the children and adds each tag to the place named in its
// messages. Its size check ends just the current call, so a mismatch in one attribute's children
// does not stop the comparison of its siblings.
void expect_same(const std::vector<velmor::AttributeTemplate> &ours,
                 const std::vector<velmor::AttributeTemplate> &whole, const std::string &where) {
    ASSERT_EQ(ours.size(), whole.size()) << where;
    for (size_t i = 0; i < ours.size(); ++i) {
        const std::string here = where + " > " + whole[i].tag;
        EXPECT_EQ(ours[i].tag, whole[i].tag) << here;
        EXPECT_EQ(ours[i].type, whole[i].type) << here;
        EXPECT_EQ(ours[i].name, whole[i].name) << here;
        EXPECT_EQ(ours[i].text, whole[i].text) << here;
        expect_same(ours[i].children, whole[i].children, here);
    }
}

TEST(ModuleTableData, ModulesExpandedOnDemandMatchTheWholeFileExpandedAtOnce) {
    const std::string path = velmor::find_definition_file("modules.def");
    ASSERT_FALSE(path.empty());
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    std::string reason;
    const auto whole = velmor::parse_module_tables(text.str(), reason);
    ASSERT_TRUE(whole) << reason;
    const auto on_demand = velmor::module_table_data(reason);
    ASSERT_TRUE(on_demand) << reason;
    ASSERT_EQ(on_demand->modules.size(), whole->modules.size());

    // Four threads ask for every module, each starting at another one.
    constexpr size_t THREADS = 4;
    std::vector<const velmor::ModuleTemplate *> modules;
    for (const auto &entry : on_demand->modules) modules.push_back(&entry.second);
    const size_t count = modules.size();
    // Thread t starts t quarters of the way round and wraps: with 100 modules, thread 1 begins at
    // index 25 and ends at index 24.
    auto module_at = [&](size_t thread, size_t step) { return (step + thread * count / THREADS) % count; };
    std::vector<std::vector<const std::vector<velmor::AttributeTemplate> *>> seen(THREADS);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            // Each thread appends to its own vector, and seen has its full size before the first
            // thread starts, so recording needs no lock.
            for (size_t i = 0; i < count; ++i) seen[t].push_back(on_demand->attributes_of(*modules[module_at(t, i)]));
        });
    }
    for (std::thread &thread : threads) thread.join();
    // Thread 0 starts at index 0, so its slot number is the module's index. Equal addresses mean
    // that no thread was given an expansion of its own.
    for (size_t t = 1; t < THREADS; ++t)
        for (size_t i = 0; i < count; ++i) EXPECT_EQ(seen[t][i], seen[0][module_at(t, i)]);

    for (const auto &[table, module] : whole->modules) {
        const auto found = on_demand->modules.find(table);
        ASSERT_NE(found, on_demand->modules.end()) << table;
        const auto *attributes = on_demand->attributes_of(found->second);
        ASSERT_TRUE(attributes) << table;
        // The expansion fills the module's own list, so the pointer stays good as long as the
        // tables do.
        EXPECT_EQ(attributes, &found->second.attributes);
        expect_same(*attributes, module.attributes, table);
    }
    for (const auto &[table, iod] : whole->iods) {
        const velmor::IodTemplate &ours = on_demand->iods.at(table);
        EXPECT_EQ(ours.name, iod.name);
        ASSERT_EQ(ours.modules.size(), iod.modules.size()) << table;
        for (size_t i = 0; i < iod.modules.size(); ++i) {
            EXPECT_EQ(ours.modules[i].name, iod.modules[i].name);
            // The two readings hold separate templates, so the pointers differ even when all is
            // well; just their being null can be compared.
            EXPECT_EQ(ours.modules[i].module == nullptr, iod.modules[i].module == nullptr);
        }
    }
}

}  // namespace
