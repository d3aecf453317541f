/*
 * Records model draws and keeps a fixed table from model addresses to drawables. Each draw copies
 * the colour, alpha and lights held at that moment, so they must be set before drawing. The table
 * stores plain pointers and deletes no drawable when an entry is replaced or cleared.
 */
#include "render/drawable_model.h"

namespace {

// Models are few until the renderer keeps drawables in its own records.
struct ModelDrawable {
    const void* model;
    DrawableModel* drawable;
};
constexpr int kModelDrawableCount = 256;
ModelDrawable s_drawables[kModelDrawableCount];

ModelDrawable* Find(const void* model) {
    for (ModelDrawable& entry : s_drawables)
        if (entry.model == model) return &entry;
    return nullptr;
}

}  // namespace

void DrawableModel::SetColour(int32_t, const Vector& colour) {
    m_colour = colour;
}

void DrawableModel::SetAlpha(int32_t, float alpha) {
    m_alpha = alpha;
}

void DrawableModel::SetLightGroup(int32_t group, bool on) {
    if (group < 1 || group > 64) return;
    // Group 1 is bit 0 and group 64 is bit 63, so the shift needs a 64-bit one.
    const uint64_t bit = uint64_t(1) << (group - 1);
    m_lightGroups = on ? m_lightGroups | bit : m_lightGroups & ~bit;
}

void DrawableModel::DrawBones(const Matrix* bones, int32_t count) {
    // The matrices are copied, so the caller may reuse its array afterwards.
    m_draws.push_back(Draw{m_colour, m_alpha, m_lightGroups, std::vector<Matrix>(bones, bones + count)});
}

void DrawableModel::DrawMatrix(const Matrix& matrix) {
    m_draws.push_back(Draw{m_colour, m_alpha, m_lightGroups, std::vector<Matrix>{matrix}});
}

DrawableObject* DrawableModel::CreateObjectDrawable() {
    return new DrawableObject(this);
}

// A full table keeps the model without a drawable.
void GFX_SetModelDrawable(const void* model, DrawableModel* drawable) {
    if (!model) return;
    ModelDrawable* entry = Find(model);
    // Free entries have a null model, so this finds the first free one. Looking for the model
    // itself first keeps it from being entered twice.
    if (!entry && drawable) entry = Find(nullptr);
    if (!entry) return;
    *entry = drawable ? ModelDrawable{model, drawable} : ModelDrawable{nullptr, nullptr};
}

DrawableModel* GFX_GetModelDrawable(const void* model) {
    const ModelDrawable* entry = model ? Find(model) : nullptr;
    return entry ? entry->drawable : nullptr;
}
