#pragma once

struct Instance;

// The placement choices an enemy's intro (data block of kind 15) hands it:
// model settings, visible parts, stations, its group, behaviour flags, two
// intro points and the type-8 triggers. Null: the enemy only joins the
// nearest group.
void ENEMY_ApplyIntroBlock(Instance* instance, void* data);
