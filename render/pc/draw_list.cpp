/*
 * Sorts lists of draw items by relinking their nodes, then draws them in list order. The four sort
 * functions differ in the rule they hand to one shared merge sort, which asks whether an item may
 * stay ahead of another. The two draw functions walk the list and tell an item about its
 * predecessor when both are of the same class; one of them also switches materials on the way.
 * RENDER_DrawIndexedAsUP stands apart and turns an indexed draw into one from plain memory.
 */
#include "render/pc/draw_list.h"

#include <cstring>
#include <vector>

#include "render/pc/render_view.h"

// Items without a view get -1 and so sort ahead of views with indices from 0 up.
int32_t DrawItem::GetViewIndex() const {
    return view ? view->GetIndex() : -1;
}

namespace {

uint32_t KeyOf(const DrawItem* item) {
    return item->material ? item->material->SortKey() : 0;
}

// Sorts the count nodes from head; mayStayAhead(x, y) tells whether x may
// stay before y. The sorted list's last node gets a null next.
template <class Rule>
TransientListNode* Sort(TransientListNode* head, uint32_t count, const Rule& mayStayAhead) {
    // count must match the number of nodes from head, since the nodes are followed without a test
    // for null.
    if (count <= 1) {
        if (head) head->next = nullptr;
        return head;
    }
    if (count == 2) {
        TransientListNode* second = head->next;
        if (mayStayAhead(head->item, second->item)) {
            second->next = nullptr;
            return head;
        }
        second->next = head;
        head->next = nullptr;
        return second;
    }
    // Splits at the largest power of two below count: 5 gives 4 and 1, 8 gives 4 and 4.
    uint32_t split = 1;
    while (split * 2 <= count) split *= 2;
    if (split == count) split /= 2;
    TransientListNode* tail = head;
    for (uint32_t i = 1; i < split; ++i) tail = tail->next;
    // Taken before the first half is sorted, as that relinks its nodes and ends it with null.
    TransientListNode* rest = tail->next;
    TransientListNode* a = Sort(head, split, mayStayAhead);
    TransientListNode* b = Sort(rest, count - split, mayStayAhead);
    TransientListNode first{nullptr, nullptr};
    TransientListNode* last = &first;
    while (a && b) {
        // a comes from the earlier half, so a rule that is true for equal items keeps them in
        // their old order.
        if (mayStayAhead(a->item, b->item)) {
            last->next = a;
            a = a->next;
        } else {
            last->next = b;
            b = b->next;
        }
        last = last->next;
    }
    last->next = a ? a : b;
    return first.next;
}

template <class Rule>
void SortList(TransientList* list, const Rule& mayStayAhead) {
    list->SetHead(Sort(list->GetHead(), list->GetCount(), mayStayAhead));
}

}  // namespace

void RENDER_SortDrawList(TransientList* list, uint32_t parameter) {
    SortList(list, [parameter](const DrawItem* x, const DrawItem* y) {
        // The class is compared before KeepsOrder is asked, because KeepsOrder expects an item of
        // its own class.
        return KeyOf(y) >= KeyOf(x) && x->SameClass(y) && x->KeepsOrder(parameter, y);
    });
}

void RENDER_SortDrawListByDepth(TransientList* list) {
    SortList(list, [](const DrawItem* x, const DrawItem* y) {
        const uint32_t kx = KeyOf(x), ky = KeyOf(y);
        // Lower keys come first, and within a key the larger depth: depths 5 and 9 are drawn as 9,
        // 5. Equal depths keep their list order.
        return kx != ky ? kx < ky : x->sortDepth >= y->sortDepth;
    });
}

void RENDER_SortByState(TransientList* list, uint32_t pass) {
    SortList(list, [pass](const DrawItem* x, const DrawItem* y) {
        const int32_t vx = x->GetViewIndex(), vy = y->GetViewIndex();
        if (vx != vy) return vx < vy;
        return x->SameClass(y) && x->KeepsOrder(pass, y);
    });
}

void RENDER_SortBackToFront(TransientList* list) {
    SortList(list, [](const DrawItem* x, const DrawItem* y) {
        const int32_t vx = x->GetViewIndex(), vy = y->GetViewIndex();
        return vx != vy ? vx < vy : x->sortDepth >= y->sortDepth;
    });
}

DrawItem* RENDER_DrawList(TransientList* list, uint32_t argument) {
    DrawItem* previous = nullptr;
    for (TransientListNode* node = list->GetHead(); node; node = node->next) {
        node->item->Draw(argument, node->item->SameClass(previous) ? previous : nullptr);
        previous = node->item;
    }
    return previous;
}

// bound is the material the caller has already begun, or null. The last material is returned still
// begun, so the caller passes it to the next list or ends it. From null, items with materials A,
// A, B give one Begin for A, its End, then Begin for B.
DrawMaterial* RENDER_DrawListWithMaterials(TransientList* list, uint32_t argument, DrawMaterial* bound) {
    DrawItem* previous = nullptr;
    for (TransientListNode* node = list->GetHead(); node; node = node->next) {
        DrawItem* item = node->item;
        if (item->material != bound) {
            if (bound) bound->End();
            bound = item->material;
            if (bound) bound->Begin();
        }
        item->Draw(argument, item->SameClass(previous) ? previous : nullptr);
        previous = item;
    }
    return bound;
}

bool RENDER_DrawIndexedAsUP(HostGfxDevice* device, uint32_t type, int32_t baseVertex, uint32_t, uint32_t,
                            uint32_t startIndex, uint32_t primitiveCount) {
    HostGfxBuffer* vertices = nullptr;
    uint32_t offset = 0, stride = 0;
    device->GetStreamSource(0, &vertices, &offset, &stride);
    HostGfxBuffer* indices = device->GetIndices();
    if (!vertices || !indices || stride == 0) return false;
    void* vertexData = nullptr;
    void* indexData = nullptr;
    if (!vertices->Lock(0, 0, &vertexData, HOST_LOCK_READONLY)) return false;
    if (!indices->Lock(0, 0, &indexData, HOST_LOCK_READONLY)) {
        vertices->Unlock();
        return false;
    }
    // Counts three vertices for a primitive, so type has to be a list of separate triangles.
    const uint32_t count = 3 * primitiveCount;
    const bool wide = indices->GetFormat() == HOST_FMT_INDEX32;
    const uint32_t indexCount = indices->GetLength() / (wide ? 4 : 2);
    std::vector<uint8_t> copy(size_t(count) * stride);
    // Compares by subtraction so that startIndex + count cannot wrap: of 36 indices, start 30
    // leaves room for 6.
    bool inside = startIndex <= indexCount && count <= indexCount - startIndex;
    for (uint32_t i = 0; i < count && inside; ++i) {
        const uint32_t index = wide ? static_cast<const uint32_t*>(indexData)[startIndex + i]
                                    : static_cast<const uint16_t*>(indexData)[startIndex + i];
        // Signed 64 bits, because baseVertex may be negative: index 2 with base -5 and stride 20
        // gives -60 plus offset, which the next line rejects if still below zero.
        const int64_t at = (int64_t(index) + baseVertex) * stride + offset;
        inside = at >= 0 && uint64_t(at) + stride <= vertices->GetLength();
        if (inside) memcpy(copy.data() + size_t(i) * stride, static_cast<const uint8_t*>(vertexData) + at, stride);
    }
    // One index outside the vertex buffer cancels the whole draw and gives false.
    const bool drawn = inside && device->DrawPrimitiveUP(type, primitiveCount, copy.data(), stride);
    indices->Unlock();
    vertices->Unlock();
    // Binds stream 0 as it was read at the top, whatever the draw from memory did to it.
    device->SetStreamSource(0, vertices, offset, stride);
    return drawn;
}
