@effect 1
// Two-bone skinning for models drawn with their vertices in one device buffer. The palette holds
// each bone's move from its rest position to its current pose, in model space; mViewProj carries
// the model's world, view and projection. The fixed fragment stage does the texturing, the toon
// stage and the alpha test.
@param matrix[32] matWorld
@param float fTime = 0
@param matrix mViewProj
@technique BoneRender
@pass P0 vertex=VS
@vertex VS
void main() {
    // A bone number past the palette reads its last entry rather than outside it.
    int i0 = min(int(a_indices.x + 0.5), 31);
    int i1 = min(int(a_indices.y + 0.5), 31);
    vec4 p = vec4(a_position.xyz, 1.0);
    vec4 a = matWorld[i0] * p;
    vec4 b = matWorld[i1] * p;
    // The weight is the first bone's share; outside (0, 1] the second bone alone moves it, as on
    // the processor.
    float w = a_weights.x;
    float k = (w > 0.0 && w <= 1.0) ? w : 0.0;
    vec4 s = mix(b, a, k);
    gl_Position = mViewProj * vec4(s.xyz, 1.0);
    v_diffuse = a_diffuse;
    v_specular = vec4(0.0);
    v_tex0 = vec4(a_texcoord0, 0.0, 1.0);
    v_tex1 = vec4(0.0 * fTime);
}
