// JointConstraint hands the solver exactly the rows of Bullet's own constraint that can move one
// of its bodies, with the same values in the same order, and Bullet's rows unchanged when no
// conversion leaves rows out.
#include <gtest/gtest.h>

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/ConstraintSolver/btSolverConstraint.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/physics/JointConstraint.h"

namespace {

using Engine::JointConstraint;

// One row as a constraint fills it in.
struct Row {
    btScalar values[16];
    bool operator==(const Row& o) const {
        for (int i = 0; i < 16; ++i)
            if (values[i] != o.values[i]) return false;
        return true;
    }
};

// The rows `c` hands over, asked as the solver asks: its row count, then the rows into zeroed,
// unbounded rows (the first with the global constraint force mixing).
std::vector<Row> RowsOf(btTypedConstraint& c, const btContactSolverInfo& info) {
    btTypedConstraint::btConstraintInfo1 info1;
    c.getInfo1(&info1);
    btConstraintArray rows;
    rows.resize(info1.m_numConstraintRows);
    for (int j = 0; j < rows.size(); ++j) {
        rows[j].m_relpos1CrossNormal.setZero();
        rows[j].m_contactNormal1.setZero();
        rows[j].m_relpos2CrossNormal.setZero();
        rows[j].m_contactNormal2.setZero();
        rows[j].m_rhs = rows[j].m_cfm = 0;
        rows[j].m_lowerLimit = -SIMD_INFINITY;
        rows[j].m_upperLimit = SIMD_INFINITY;
    }
    std::vector<Row> out;
    if (rows.size() == 0) return out;
    rows[0].m_cfm = info.m_globalCfm;
    btTypedConstraint::btConstraintInfo2 info2;
    info2.fps = 1.f / info.m_timeStep;
    info2.erp = info.m_erp;
    info2.m_J1linearAxis = rows[0].m_contactNormal1;
    info2.m_J1angularAxis = rows[0].m_relpos1CrossNormal;
    info2.m_J2linearAxis = rows[0].m_contactNormal2;
    info2.m_J2angularAxis = rows[0].m_relpos2CrossNormal;
    info2.rowskip = sizeof(btSolverConstraint) / sizeof(btScalar);
    info2.m_constraintError = &rows[0].m_rhs;
    info2.cfm = &rows[0].m_cfm;
    info2.m_lowerLimit = &rows[0].m_lowerLimit;
    info2.m_upperLimit = &rows[0].m_upperLimit;
    info2.m_numIterations = info.m_numIterations;
    info2.m_damping = info.m_damping;
    c.getInfo2(&info2);
    for (int j = 0; j < rows.size(); ++j) {
        const btSolverConstraint& r = rows[j];
        Row row;
        for (int k = 0; k < 3; ++k) {
            row.values[k] = r.m_contactNormal1[k];
            row.values[3 + k] = r.m_relpos1CrossNormal[k];
            row.values[6 + k] = r.m_contactNormal2[k];
            row.values[9 + k] = r.m_relpos2CrossNormal[k];
        }
        row.values[12] = r.m_rhs;
        row.values[13] = r.m_cfm;
        row.values[14] = r.m_lowerLimit;
        row.values[15] = r.m_upperLimit;
        out.push_back(row);
    }
    return out;
}

// Whether a row of a joint between two bodies kept in the XY plane (moving along X and Y,
// turning about Z, with a diagonal inertia) can move either: a linear part along X or Y, or a
// torque axis with a part along Z.
bool MovesAPlanarBody(const Row& r) {
    return r.values[0] != 0 || r.values[1] != 0 || r.values[5] != 0 || r.values[6] != 0 || r.values[7] != 0 ||
           r.values[11] != 0;
}

struct Bodies {
    btBoxShape shape{btVector3(0.1f, 0.3f, 0.1f)};
    std::unique_ptr<btRigidBody> upper, lower;
    explicit Bodies(bool planar) {
        btVector3 inertia;
        shape.calculateLocalInertia(1, inertia);
        auto make = [&](btVector3 at, btScalar turn) {
            btRigidBody::btRigidBodyConstructionInfo ci(1, nullptr, &shape, inertia);
            ci.m_startWorldTransform = btTransform(btQuaternion(btVector3(0, 0, 1), turn), at);
            auto body = std::make_unique<btRigidBody>(ci);
            if (planar) {
                body->setLinearFactor(btVector3(1, 1, 0));
                body->setAngularFactor(btVector3(0, 0, 1));
            }
            body->updateInertiaTensor();
            body->setLinearVelocity(btVector3(0.4f, -1.2f, 0));
            body->setAngularVelocity(btVector3(0, 0, 2.0f));
            return body;
        };
        upper = make(btVector3(0, 1, 0), 0.1f);
        lower = make(btVector3(0.05f, 0.42f, 0), 0.9f);  // bent past the joint's twist limit
    }
};

// A limb joint as the world builds one: the joint point between the two, no linear freedom,
// twist and swing limits.
template <class Constraint>
std::unique_ptr<Constraint> LimbJoint(Bodies& b) {
    const btTransform inUpper(btQuaternion::getIdentity(), btVector3(0, -0.29f, 0));
    const btTransform inLower(btQuaternion(btVector3(0, 0, 1), -0.8f), btVector3(0, 0.29f, 0));
    auto c = std::make_unique<Constraint>(*b.upper, *b.lower, inUpper, inLower, RO_XYZ);
    c->setLinearLowerLimit(btVector3(0, 0, 0));
    c->setLinearUpperLimit(btVector3(0, 0, 0));
    c->setAngularLowerLimit(btVector3(-0.4f, -0.6f, -1.2f));
    c->setAngularUpperLimit(btVector3(0.4f, 0.6f, 1.2f));
    return c;
}

btContactSolverInfo SolverSettings() {
    btContactSolverInfo info;
    info.m_timeStep = 0.02f;
    info.m_globalCfm = 1e-6f;
    return info;
}

TEST(JointConstraint, HandsOverTheRowsThatCanMoveABodyAndOnlyThose) {
    const btContactSolverInfo info = SolverSettings();
    Bodies bodies(true);
    auto plain = LimbJoint<btGeneric6DofSpring2Constraint>(bodies);
    auto ours = LimbJoint<JointConstraint>(bodies);
    const std::vector<Row> all = RowsOf(*plain, info);

    JointConstraint::Conversion conversion;
    conversion.info = &info;
    std::vector<Row> kept;
    {
        JointConstraint::Scope scope(conversion);
        kept = RowsOf(*ours, info);
    }
    std::vector<Row> moving;
    for (const Row& r : all)
        if (MovesAPlanarBody(r)) moving.push_back(r);
    ASSERT_LT(moving.size(), all.size()) << "a joint between planar bodies has rows that move neither";
    ASSERT_FALSE(moving.empty());
    EXPECT_EQ(conversion.idleRows, static_cast<long>(all.size() - moving.size()));
    ASSERT_EQ(kept.size(), moving.size());
    for (std::size_t j = 0; j < kept.size(); ++j) EXPECT_TRUE(kept[j] == moving[j]) << "row " << j;
}

TEST(JointConstraint, GivesBulletsOwnRowsWhenNoneAreLeftOut) {
    const btContactSolverInfo info = SolverSettings();
    struct Case {
        std::string what;
        bool planar, conversion, skip;
    } cases[] = {
        {"bodies free in 3D", false, true, true},
        {"no conversion current", true, false, true},
        {"a conversion that solves every row", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bodies bodies(c.planar);
        auto plain = LimbJoint<btGeneric6DofSpring2Constraint>(bodies);
        auto ours = LimbJoint<JointConstraint>(bodies);
        const std::vector<Row> all = RowsOf(*plain, info);
        JointConstraint::Conversion conversion;
        conversion.info = &info;
        conversion.skipIdleRows = c.skip;
        std::vector<Row> given;
        if (c.conversion) {
            JointConstraint::Scope scope(conversion);
            given = RowsOf(*ours, info);
        } else {
            given = RowsOf(*ours, info);
        }
        EXPECT_EQ(conversion.idleRows, 0);
        ASSERT_EQ(given.size(), all.size());
        for (std::size_t j = 0; j < all.size(); ++j) EXPECT_TRUE(given[j] == all[j]) << "row " << j;
    }
}

}  // namespace
