<?xml version="1.0" encoding="UTF-8"?>
<!-- The verification protocol of a detector of the liquid chromatograph: the
     gas chromatograph's protocol in the wording of the liquid one (eluent,
     reagent and the eluent's flow). -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
	<xsl:import href="Qualification_gas.xsl"/>
	<xsl:output method="html" encoding="UTF-8"/>

	<xsl:variable name="instrument">жидкостного хроматографа</xsl:variable>
	<xsl:variable name="gas_params_caption">Элюент</xsl:variable>
	<xsl:variable name="temp_params_caption">Реагент</xsl:variable>
	<xsl:variable name="flow_caption">Расход элюента, см3/мин</xsl:variable>
</xsl:stylesheet>
