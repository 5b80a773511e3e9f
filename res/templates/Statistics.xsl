<?xml version="1.0" encoding="UTF-8"?>
<!-- The statistics report of repeated analyses: the chromatograms, then for
     each chosen component its values in every chromatogram, the means and
     the relative standard deviations. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
	<xsl:output method="html" encoding="UTF-8"/>

	<xsl:template match="/root">
		<html>
			<head>
				<title>Отчёт по статистике</title>
				<style type="text/css">
					body { font-family: Arial, sans-serif; font-size: 10pt; }
					h2 { font-size: 12pt; margin: 10pt 0 4pt 0; }
					table.grid { border-collapse: collapse; }
					table.grid td, table.grid th { border: 1px solid #808080; padding: 1pt 4pt; }
					td.number { text-align: right; }
				</style>
			</head>
			<body>
				<h1>Статистическая обработка результатов анализов</h1>
				<p>Дата отчёта: <xsl:value-of select="meta/@date_created"/></p>
				<xsl:apply-templates select="chromatogram"/>
				<xsl:apply-templates select="component"/>
			</body>
		</html>
	</xsl:template>

	<xsl:template match="chromatogram">
		<h2>Хроматограммы</h2>
		<table class="grid">
			<tr><th>№</th><th>Файл</th><th>Проба</th></tr>
			<xsl:for-each select="item">
				<tr>
					<td class="number"><xsl:value-of select="@number"/></td>
					<td><xsl:value-of select="@filename"/></td>
					<td><xsl:value-of select="@sample"/></td>
				</tr>
			</xsl:for-each>
		</table>
	</xsl:template>

	<!-- The four values of an item, a mean or a deviation. -->
	<xsl:template name="values">
		<td class="number"><xsl:value-of select="@time"/></td>
		<td class="number"><xsl:value-of select="@height"/></td>
		<td class="number"><xsl:value-of select="@area"/></td>
		<td class="number"><xsl:value-of select="@concentration"/></td>
	</xsl:template>

	<xsl:template match="component">
		<h2>Компонент: <xsl:value-of select="@name"/></h2>
		<table class="grid">
			<tr><th>№</th><th>Время, мин</th><th>Высота, мВ</th><th>Площадь, мВ·мин</th><th>Концентрация</th></tr>
			<xsl:for-each select="item">
				<tr><td class="number"><xsl:value-of select="@number"/></td><xsl:call-template name="values"/></tr>
			</xsl:for-each>
			<xsl:for-each select="midle">
				<tr><th>Среднее</th><xsl:call-template name="values"/></tr>
			</xsl:for-each>
			<xsl:for-each select="osko">
				<tr><th>ОСКО, %</th><xsl:call-template name="values"/></tr>
			</xsl:for-each>
		</table>
		<p>Порог обнаружения: <xsl:value-of select="@con_thresh"/></p>
	</xsl:template>
</xsl:stylesheet>
