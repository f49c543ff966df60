#include "engine/physics/JointConstraint.h"

#include <BulletDynamics/ConstraintSolver/btSolverConstraint.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include "engine/core/Assert.h"

namespace Engine {

namespace {

JointConstraint::Conversion* g_current = nullptr;

// Whether an impulse along the row's linear part `linear` and torque axis `torque` can change
// `body`'s velocity as the solver applies it: the solver moves only bodies with a mass or driven
// kinematically (any other shares its fixed body), along a linear component only where the body
// has a mass and the axis is free, and about the torque axis only where that axis, turned by the
// world inverse inertia (as the finished row's angular component is), leaves something on a free
// rotation axis.
bool RowMoves(const btRigidBody& body, const btScalar* linear, const btScalar* torque) {
    const btScalar invMass = body.getInvMass();
    if (!(invMass != 0 || body.isKinematicObject())) return false;
    const btVector3& lf = body.getLinearFactor();
    for (int i = 0; i < 3; ++i)
        if (linear[i] != 0 && invMass * lf[i] != 0 && lf[i] != 0) return true;
    const btVector3& af = body.getAngularFactor();
    const btMatrix3x3& inertia = body.getInvInertiaTensorWorld();
    const btVector3 axis(torque[0], torque[1], torque[2]);
    for (int i = 0; i < 3; ++i)
        if (af[i] != 0 && inertia[i].dot(axis) * af[i] != 0) return true;
    return false;
}

// Rows as the solver's joint conversion sets them up before the constraint fills them in:
// the parts a constraint fills in zeroed, unbounded, the first with the solver's global
// constraint force mixing.
btConstraintArray& Scratch(int rows, const btContactSolverInfo& info) {
    static btConstraintArray scratch;
    scratch.resizeNoInitialize(rows);
    for (int j = 0; j < rows; ++j) {
        btSolverConstraint& row = scratch[j];
        row.m_relpos1CrossNormal.setZero();
        row.m_contactNormal1.setZero();
        row.m_relpos2CrossNormal.setZero();
        row.m_contactNormal2.setZero();
        row.m_rhs = 0;
        row.m_cfm = 0;
        row.m_lowerLimit = -SIMD_INFINITY;
        row.m_upperLimit = SIMD_INFINITY;
    }
    if (rows > 0) scratch[0].m_cfm = info.m_globalCfm;
    return scratch;
}

}  // namespace

JointConstraint::Scope::Scope(Conversion& conversion) {
    TW_ASSERT(!g_current, "joint conversions do not nest");
    g_current = &conversion;
}

JointConstraint::Scope::~Scope() { g_current = nullptr; }

void JointConstraint::getInfo1(btConstraintInfo1* info) {
    btGeneric6DofSpring2Constraint::getInfo1(info);
    _handOver = false;
    Conversion* conversion = g_current;
    if (!conversion || !conversion->skipIdleRows || !conversion->info || info->m_numConstraintRows <= 0) return;
    const btContactSolverInfo& global = *conversion->info;
    const int all = info->m_numConstraintRows;
    btConstraintArray& rows = Scratch(all, global);
    btConstraintInfo2 info2;
    info2.fps = 1.f / global.m_timeStep;
    info2.erp = global.m_erp;
    info2.m_J1linearAxis = rows[0].m_contactNormal1;
    info2.m_J1angularAxis = rows[0].m_relpos1CrossNormal;
    info2.m_J2linearAxis = rows[0].m_contactNormal2;
    info2.m_J2angularAxis = rows[0].m_relpos2CrossNormal;
    info2.rowskip = sizeof(btSolverConstraint) / sizeof(btScalar);
    info2.m_constraintError = &rows[0].m_rhs;
    info2.m_damping = global.m_damping;
    info2.cfm = &rows[0].m_cfm;
    info2.m_lowerLimit = &rows[0].m_lowerLimit;
    info2.m_upperLimit = &rows[0].m_upperLimit;
    info2.m_numIterations = global.m_numIterations;
    btGeneric6DofSpring2Constraint::getInfo2(&info2);

    _rows.clear();
    const btRigidBody& a = getRigidBodyA();
    const btRigidBody& b = getRigidBodyB();
    for (int j = 0; j < all; ++j) {
        const btSolverConstraint& row = rows[j];
        if (!RowMoves(a, row.m_contactNormal1.m_floats, row.m_relpos1CrossNormal.m_floats) &&
            !RowMoves(b, row.m_contactNormal2.m_floats, row.m_relpos2CrossNormal.m_floats))
            continue;
        Row kept;
        for (int k = 0; k < 3; ++k) {
            kept.linearA[k] = row.m_contactNormal1[k];
            kept.angularA[k] = row.m_relpos1CrossNormal[k];
            kept.linearB[k] = row.m_contactNormal2[k];
            kept.angularB[k] = row.m_relpos2CrossNormal[k];
        }
        kept.error = row.m_rhs;
        kept.cfm = row.m_cfm;
        kept.lower = row.m_lowerLimit;
        kept.upper = row.m_upperLimit;
        _rows.push_back(kept);
    }
    conversion->idleRows += all - static_cast<long>(_rows.size());
    info->m_numConstraintRows = static_cast<int>(_rows.size());
    _handOver = true;
}

void JointConstraint::getInfo2(btConstraintInfo2* info) {
    if (!_handOver) {
        btGeneric6DofSpring2Constraint::getInfo2(info);
        return;
    }
    _handOver = false;
    for (std::size_t j = 0; j < _rows.size(); ++j) {
        const Row& row = _rows[j];
        const int at = static_cast<int>(j) * info->rowskip;
        for (int k = 0; k < 3; ++k) {
            info->m_J1linearAxis[at + k] = row.linearA[k];
            info->m_J1angularAxis[at + k] = row.angularA[k];
            info->m_J2linearAxis[at + k] = row.linearB[k];
            info->m_J2angularAxis[at + k] = row.angularB[k];
        }
        info->m_constraintError[at] = row.error;
        info->cfm[at] = row.cfm;
        info->m_lowerLimit[at] = row.lower;
        info->m_upperLimit[at] = row.upper;
    }
}

}  // namespace Engine
