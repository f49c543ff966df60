// JointConstraint: the Bullet constraint a Joint is built as (a generic six-degree-of-freedom
// constraint with its limits), which can hand the solver only the rows that can move one of its
// bodies.
//
// A body kept in its plane (position frozen along Z, rotation about X and Y) cannot be moved by
// the rows that hold a joint together across the plane or keep it from twisting out of it: their
// every component meets a frozen axis or a zero mass, so solving them only adds zeros to the
// bodies' velocities (joint rows start from no impulse). Bullet works out all of a joint's rows
// in one pass, and the solver then finishes each row it was promised. While a Conversion is
// current (the world's solver turning one group's joints into rows), getInfo1 works the rows out
// at once into scratch, keeps those that can move a body and promises only those; getInfo2
// hands them over. The rows kept are the same rows, with the same values, in the same order, as
// when every row is built and the idle ones are dropped once finished.
//
// Without a current Conversion, or with one that keeps every row, the constraint is Bullet's own.
#pragma once

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <BulletDynamics/ConstraintSolver/btContactSolverInfo.h>

#include <vector>

namespace Engine {

class JointConstraint final : public btGeneric6DofSpring2Constraint {
public:
    using btGeneric6DofSpring2Constraint::btGeneric6DofSpring2Constraint;

    // One solver's conversion of a group's joints into rows, with the settings the solver hands
    // every constraint's rows, and what the constraints reported back.
    struct Conversion {
        const btContactSolverInfo* info = nullptr;
        bool skipIdleRows = true;
        long idleRows = 0;  // rows left out as idle
    };
    // Makes `conversion` current for as long as the scope lives (conversions do not nest: a
    // solver converts one group at a time on one thread).
    class Scope {
    public:
        explicit Scope(Conversion& conversion);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    void getInfo1(btConstraintInfo1* info) override;
    void getInfo2(btConstraintInfo2* info) override;

private:
    // One kept row as Bullet's getInfo2 fills it in.
    struct Row {
        btScalar linearA[3], angularA[3], linearB[3], angularB[3];
        btScalar error, cfm, lower, upper;
    };
    std::vector<Row> _rows;  // kept by the last getInfo1 under a Conversion, for its getInfo2
    bool _handOver = false;  // getInfo2 hands over _rows
};

}  // namespace Engine
