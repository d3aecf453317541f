#pragma once
// Instances of loaded objects: a small world whose objects are loaded by id
// and born where a test wants them, and a list of the calls the stand-ins
// and the test's own handlers note.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/math/matrix.h"
#include "core/trace/call_record.h"
#include "tests/world/units/world_test_kit.h"
#include "world/instance/instance.h"

namespace instancetest {

// The translation of a matrix.
inline Vector At(const Matrix& m) {
    return Vector(m.m[3][0], m.m[3][1], m.m[3][2]);
}

inline void ExpectNear(const Vector& a, const Vector& b, float tolerance = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Rotation rows and translation.
inline void ExpectNear(const Matrix& a, const Matrix& b, float tolerance = 1e-3f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << r << "," << c;
}

inline std::vector<std::string>* g_noted;

inline void Note(const char* name) {
    if (g_noted) g_noted->push_back(name);
}

class InstanceTest : public worldtest::WorldTest {
public:
    ~InstanceTest() override {
        g_callRecorder = nullptr;
        g_noted = nullptr;
    }

    // The object with the id, loaded.
    ObjectData* Load(int32_t id) {
        OBJECT_Track(id);
        PumpUntilIdle();
        return Tracked(id)->data;
    }

    // An instance of the object born by code at a position of unit 1.
    Instance* Born(ObjectData* object, Vector position = Vector(0.0f, 0.0f, 0.0f)) {
        return INSTANCE_BirthObject(1, position, Vector(0.0f, 0.0f, 0.0f), nullptr, object, 0, 0);
    }

    // From now on, every noted call goes to `noted`.
    void Record() {
        g_noted = &noted;
        g_callRecorder = Note;
    }
    // The noted calls that are in the list, in order.
    std::vector<std::string> NotedOf(const std::vector<std::string>& names) const {
        std::vector<std::string> out;
        for (const std::string& call : noted)
            for (const std::string& name : names)
                if (call == name) out.push_back(call);
        return out;
    }

    std::vector<std::string> noted;
};

}  // namespace instancetest
