/*
 * Finds the root record id of an enemy's behaviour tree and builds the tree from it. The order in
 * the build matters: the priority tables are set first, because the data check and later the
 * runner read them, and the check comes before Build.
 */
#include "ai/behaviour/enemy_tree.h"

#include "ai/behaviour/behaviour_tree.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/tuning_chain.h"
#include "world/units/object_format.h"

int32_t ENEMY_TreeRootId(const Instance* instance) {
    const EnemyData* data = ENEMY_GetData(instance);
    if (!data) return 0;
    int32_t root = data->treeRoot;
    if (const auto* block = static_cast<const uint8_t*>(instance->introBlock)) {
        const auto* intro = reinterpret_cast<const EnemyIntroBlock*>(block + 4);
        // Zero means the intro sets no root of its own, so the data's root stays.
        if (intro->treeRoot != 0) root = intro->treeRoot;
    }
    return root;
}

void ENEMY_BuildBehaviourTree(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const int32_t root = ENEMY_TreeRootId(instance);
    if (!r || root == 0) return;
    r->tree.tables = BTPriorityTables{r->startPriorities, r->startPriorityCount, r->continuePriorities,
                                      r->continuePriorityCount};
    const char* name = instance->object && instance->object->name ? instance->object->name.Get() : "?";
    BT_CheckTreeData(name, root, r->tree.tables, BTRecordSource());
    r->tree.Build(BehaviourTree::BuildContext{nullptr, root});
}
